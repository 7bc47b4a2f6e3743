#pragma once

#include "widgets/widget_dialogbase.h"

#include <QPixmap>
#include <QString>

class KvFileComboBox;
class QLabel;

// Picture viewer body: a path box above the picture, scaled into the dialog. The picture comes
// from the box's chooser or from the caller (setPicture); the box holds one entry at most when
// fed by the caller.
class Widget_Menu_OpenPicture : public Widget_DialogBase
{
    Q_OBJECT

public:
    // The picture is shown at this width, or at this height when the width would make it taller.
    static constexpr int ShownWidth = 800;
    static constexpr int MostShownHeight = 550;

    explicit Widget_Menu_OpenPicture(void* context = nullptr, QWidget* parent = nullptr);

    // Makes the path the box's first entry, drops an older one and shows the picture.
    void setPicture(const QString& path);
    // A new viewer without parent showing the picture (for windows that open one per picture).
    static QWidget* viewerFor(const QString& path);
    // The path of the entry shown now.
    QString picturePath() const;

public Q_SLOTS:
    void OpenFile();

private:
    KvFileComboBox* m_pSelectPicture = nullptr;
    QLabel* m_pShowPicture = nullptr;
    QPixmap m_pixmap;
};
