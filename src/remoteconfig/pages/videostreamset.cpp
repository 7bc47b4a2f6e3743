/*
 * Puts a title, three stream buttons and a stack on one page for device kind 0, and forwards load
 * and save to the page the stack shows. install() hooks the holder into the frame's page factory;
 * the constructor makes the widgets, and initPage() lays them out and fills the stack through
 * buildPages(). The main and sub buttons only call the frame, while the mobile button also
 * switches the holder's own stack and title. The frame is held by a QPointer, so the methods that
 * use it test it first.
 */
#include "remoteconfig/pages/videostreamset.h"

#include "common/kvlanguage.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/pages/mobilestreampage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSizePolicy>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int TextMainStream = 253;
constexpr int TextMobileStream = 315;

} // namespace

void VideoStreamSet::install()
{
    // The earlier factory is captured before it is replaced, so other device kinds still reach it;
    // without one they get nullptr.
    const auto previous = RemoteSetWidget::pageFactory(VideoStream);
    RemoteSetWidget::setPageFactory(VideoStream, [previous](RemoteSetWidget* frame) -> ParamDlg* {
        if (frame->deviceKind() == 0)
            return new VideoStreamSet(frame, frame);
        return previous ? previous(frame) : nullptr;
    });
}

VideoStreamSet::VideoStreamSet(QWidget* parent, RemoteSetWidget* frame)
    : ParamDlg(parent)
    , m_pFrame(frame)
{
    setObjectName(QStringLiteral("pageWidget"));
    m_pInfoLabel->setText(KVLanguage::text(TextMainStream));
    // Made first, so that the title and the buttons stay above the panel.
    m_pStreamFrame = new QFrame(this);
    m_pStreamFrame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    m_pStreamFrame->setGeometry(0, 50, 900, 600);
    m_pStreamStack = new QStackedWidget(m_pStreamFrame);
    m_pStreamStack->setObjectName(QStringLiteral("stackedWidget"));
    // Relative to the panel: the panel starts at y 50 of the holder and the stack at y 50 of the
    // panel, so a stream page begins at y 100. initPage() puts neither into its layout.
    m_pStreamStack->setGeometry(0, 50, 700, 600);
    m_pStreamStack->setStyleSheet(QString());
    // The stream buttons carry fixed captions in every language.
    m_pMainButton = new QPushButton(QStringLiteral("MainStream"), this);
    m_pSubButton = new QPushButton(QStringLiteral("SubStream"), this);
    m_pMobileButton = new QPushButton(QStringLiteral("MobileStream"), this);
    for (QPushButton* button : { m_pMainButton, m_pSubButton, m_pMobileButton })
        button->setFixedSize(90, 25);
    m_pInfoLabel->raise();
    connect(m_pMainButton, &QPushButton::clicked, this, &VideoStreamSet::ShowMainStreamPage);
    connect(m_pSubButton, &QPushButton::clicked, this, &VideoStreamSet::ShowSubStreamPage);
    connect(m_pMobileButton, &QPushButton::clicked, this, &VideoStreamSet::ShowMobileStreamPage);
}

void VideoStreamSet::initPage()
{
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    buttons->addSpacing(150);
    buttons->addWidget(m_pMainButton);
    buttons->addSpacing(10);
    buttons->addWidget(m_pSubButton);
    buttons->addSpacing(10);
    buttons->addWidget(m_pMobileButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    layout->addSpacing(6);
    layout->addWidget(m_pInfoLabel);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    layout->addSpacing(10);
    layout->addStretch();
    buildPages();
    // The stack may still be empty when buildPages() returned early; the title set in the
    // constructor is then kept.
    if (m_pStreamStack->count() > 0) {
        m_pStreamStack->setCurrentIndex(0);
        m_pInfoLabel->setText(KVLanguage::text(TextMobileStream));
    }
}

void VideoStreamSet::buildPages()
{
    if (!m_pFrame || m_pFrame->page(MobileStream))
        return;
    paramTrackingState().tracking = 0;
    auto* page = new MobileStreamPage(this);
    // Registering comes before addWidget() below: the stack that takes a widget last becomes its
    // parent, and that has to be the holder's.
    m_pFrame->addPage(page, MobileStream);
    // The holder's own title names the stream page it shows; the page keeps its place, so that
    // its controls stay where they were.
    QSizePolicy keepPlace = page->infoLabel()->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    page->infoLabel()->setSizePolicy(keepPlace);
    page->infoLabel()->hide();
    // Out of the frame's stack into the holder's; the frame's page table still names it.
    m_pStreamStack->addWidget(page);
}

ParamDlg* VideoStreamSet::shownStreamPage() const
{
    // Null for an empty stack and for a current widget that is no ParamDlg; load and save then
    // return 1.
    return qobject_cast<ParamDlg*>(m_pStreamStack->currentWidget());
}

int VideoStreamSet::loadParams()
{
    if (!m_pFrame)
        return -1;
    ParamDlg* page = shownStreamPage();
    return page ? page->loadParams() : 1;
}

int VideoStreamSet::saveParams()
{
    if (!m_pFrame)
        return -1;
    ParamDlg* page = shownStreamPage();
    if (!page)
        return 1;
    // Any result but 0 is handed on without clearing the page's dirty mark here, so a failed save
    // does not pass for a finished one.
    const int result = page->saveParams();
    // The frame clears the holder's byte; the page that was saved is clean as well.
    if (result == 0)
        paramTrackingState().setDirty(page->pageIndex(), false);
    return result;
}

void VideoStreamSet::ShowMainStreamPage()
{
    if (m_pFrame)
        m_pFrame->stackMainStreamWidgetInit();
}

void VideoStreamSet::ShowSubStreamPage()
{
    if (m_pFrame)
        m_pFrame->stackSubStreamWidgetInit();
}

void VideoStreamSet::ShowMobileStreamPage()
{
    ParamDlg* page = m_pFrame ? m_pFrame->page(MobileStream) : nullptr;
    // A page registered as MobileStream but kept in another stack cannot be shown by this one;
    // title and frame then stay as they are.
    if (!page || m_pStreamStack->indexOf(page) < 0)
        return;
    m_pStreamStack->setCurrentWidget(page);
    m_pInfoLabel->setText(KVLanguage::text(TextMobileStream));
    m_pFrame->showPage(MobileStream);
    // The frame marked the mobile page's (hidden) button; the holder's stays the one shown.
    if (QPushButton* button = m_pFrame->pageButton(VideoStream)) {
        // With signals blocked, checking the button emits no toggled signal, so nothing connected
        // to it reacts to this change.
        const QSignalBlocker blocker(button);
        button->setChecked(true);
    }
}
