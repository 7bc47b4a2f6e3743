#pragma once

#include "remoteconfig/frame/paramdlg.h"

#include <QPointer>

class QFrame;
class QPushButton;
class QStackedWidget;
class RemoteSetWidget;

// The older recorders' video streams in one place: buttons for the main, sub and mobile stream.
// The main- and sub-stream pages are the frame's own pages (its buttons reach them too), so the
// holder's buttons show them through the frame; the mobile-stream page has no button of its own
// and lives in the holder's stack, which passes load and save to it.
class VideoStreamSet : public ParamDlg
{
    Q_OBJECT

public:
    VideoStreamSet(QWidget* parent, RemoteSetWidget* frame);

    static void install();

    // -1 without a frame; 1 when the holder shows no page.
    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    // Builds the pages the holder keeps (the mobile-stream page) once per dialog.
    void buildPages();

    QStackedWidget* streamStack() const { return m_pStreamStack; }
    QPushButton* mainStreamButton() const { return m_pMainButton; }
    QPushButton* subStreamButton() const { return m_pSubButton; }
    QPushButton* mobileStreamButton() const { return m_pMobileButton; }

public Q_SLOTS:
    void ShowMainStreamPage();
    void ShowSubStreamPage();
    void ShowMobileStreamPage();

private:
    ParamDlg* shownStreamPage() const;

    QPointer<RemoteSetWidget> m_pFrame;
    QFrame* m_pStreamFrame = nullptr;
    QStackedWidget* m_pStreamStack = nullptr;
    QPushButton* m_pMainButton = nullptr;
    QPushButton* m_pSubButton = nullptr;
    QPushButton* m_pMobileButton = nullptr;
};
