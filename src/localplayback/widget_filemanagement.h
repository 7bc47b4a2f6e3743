#pragma once

#include <QFrame>
#include <QPointer>

class CaptureSearchWidget;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class VideoSearchWidget;

// The local file page: the group tree in a panel that folds away, the picture and record-file
// search tabs beside it, and delete and save-as buttons under both that act on the tab in front.
class Widget_FileManagement : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_FileManagement(QWidget* parent = nullptr);
    ~Widget_FileManagement() override;

    // The window whose tab bar shows the page; the main window sets it and raises it.
    QWidget* hostWindow() const { return m_pHostWindow; }
    void setHostWindow(QWidget* window) { m_pHostWindow = window; }

    CaptureSearchWidget* pictureTab() const { return m_pCaptureSearch; }
    VideoSearchWidget* recordTab() const { return m_pVideoSearch; }
    QTreeView* treeView() const { return m_pTreeView; }
    QTabWidget* tabWidget() const { return m_pTabWidget; }
    QFrame* treePanel() const { return m_pGroupTreeWidget; }
    QPushButton* showOrHideButton() const { return m_pBtnShow; }
    QToolButton* deleteButton() const { return m_pDeleteBtn; }
    QToolButton* saveAsButton() const { return m_pSaveAsBtn; }

public Q_SLOTS:
    void deleteFiles();
    void savaAs();
    void showOrHideWidget();
    void checkStatus();

private:
    void buildForm();

    QPointer<QWidget> m_pHostWindow;
    CaptureSearchWidget* m_pCaptureSearch = nullptr;
    VideoSearchWidget* m_pVideoSearch = nullptr;
    QTreeView* m_pTreeView = nullptr;
    QFrame* m_pGroupTreeWidget = nullptr;
    QVBoxLayout* m_pGroupLayout = nullptr;
    QPushButton* m_pBtnShow = nullptr;
    QTabWidget* m_pTabWidget = nullptr;
    QToolButton* m_pDeleteBtn = nullptr;
    QToolButton* m_pSaveAsBtn = nullptr;
};
