#pragma once

#include "localplayback/filesearchwidget.h"

#include <memory>

class Dialog_Base;
class Widget_Menu_OpenPicture;

// The local file page's tab of pictures: a double click shows the picture in a viewer window of
// the tab's own, which a single click then follows while it is open.
class CaptureSearchWidget : public FileSearchWidget
{
public:
    explicit CaptureSearchWidget(QWidget* parent = nullptr);
    ~CaptureSearchWidget() override;

    bool copyFiles(const QStringList& files, const QString& target) override;
    QStringList removeFiles(const QStringList& files) override;
    QStringList searchFolders() const override;
    QStringList nameFilters() const override;

    void openSelectedFile(const QString& path) override;
    void doMouseClicked(const QString& path) override;

    // The viewer and its window; null until the first picture was opened.
    Widget_Menu_OpenPicture* pictureViewer() const { return m_pPictureViewer; }
    Dialog_Base* pictureShell() const { return m_pPictureShell.get(); }

private:
    // The body belongs to the shell; the shell to the tab, and goes with it.
    Widget_Menu_OpenPicture* m_pPictureViewer = nullptr;
    std::unique_ptr<Dialog_Base> m_pPictureShell;
};
