#pragma once

#include "widgets/dialog_base.h"

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class KVAlarmTableView;
class QStackedWidget;
class QVBoxLayout;
class Widget_StatusBottom;

// The alarm dock's lists: the alarm table over the type filter. A click on a picture or a
// recording cell opens it.
class Widget_StatusWidget : public QWidget
{
    Q_OBJECT

public:
    explicit Widget_StatusWidget(QWidget* parent = nullptr);

    KVAlarmTableView* alarmView = nullptr;
    Widget_StatusBottom* bottom() const { return m_pBottom; }
    // The picture window opened last, while it is open.
    Dialog_Base* pictureDialog() const { return m_pictureDialog; }

    // Makes the body of a picture window showing the picture at path. The local files area,
    // which owns the picture viewer, installs it; until then a picture cell opens nothing.
    using PictureViewerMaker = QWidget* (*)(const QString& path);
    static void installPictureViewerMaker(PictureViewerMaker maker);

public Q_SLOTS:
    void setCurrentIndex(int index);
    void clicked(const QModelIndex& index);
    void stateChanged(int state);
    void setColumnWidth();

private:
    void openPicture(const QString& path);

    QVBoxLayout* m_pLayout = nullptr;
    QStackedWidget* m_pStack = nullptr;
    Widget_StatusBottom* m_pBottom = nullptr;
    QPointer<Dialog_Base> m_pictureDialog;
};
