#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

// Picture viewer body: the path in a combo box above the picture scaled into a label.
// A small stand-in until the local files area brings the full viewer.
class Widget_Menu_OpenPicture : public QWidget
{
    Q_OBJECT

public:
    explicit Widget_Menu_OpenPicture(QWidget* parent = nullptr);

    // Makes the path the viewer's only entry and shows its picture.
    void setPicture(const QString& path);
    QString picturePath() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showScaled();

    QComboBox* m_pPathBox = nullptr;
    QLabel* m_pPictureLabel = nullptr;
    QString m_path;
};
