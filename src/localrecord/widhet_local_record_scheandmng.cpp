/*
 * Builds a page with a row of two buttons, a thin divider and an area below that holds two child
 * widgets, one of them visible at a time. Both children are made in the constructor and stay alive
 * while the page does, so switching only changes which one is visible and neither loses its state.
 * The button clicks drive the two slots that swap them. The destructor deletes the children
 * itself, because their order matters.
 */
#include "localrecord/widhet_local_record_scheandmng.h"

#include "common/kvlanguage.h"
#include "localrecord/widget_local_record_runninginfo.h"
#include "localrecord/widget_local_record_schedule.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// The host window starts out as the widget parent, but the two are separate: setParentWindow()
// later changes the first and leaves the second alone.
Widhet_Local_record_ScheAndMng::Widhet_Local_record_ScheAndMng(QWidget* parent)
    : QFrame(parent)
    , m_hostWindow(parent)
{
    setObjectName(QStringLiteral("Widhet_Local_record_ScheAndMng"));
    resize(400, 300);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(12);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // Left and top become 5 pixels while right and bottom keep the margins the style gave this
    // layout.
    const QMargins margins = horizontalLayout->contentsMargins();
    horizontalLayout->setContentsMargins(5, 5, margins.right(), margins.bottom());
    m_recordMngShow = new QPushButton(this);
    m_recordMngShow->setObjectName(QStringLiteral("m_recordMngShow"));
    m_recordScheShow = new QPushButton(this);
    m_recordScheShow->setObjectName(QStringLiteral("m_recordScheShow"));
    for (QPushButton* button : { m_recordMngShow, m_recordScheShow }) {
        button->setMinimumSize(130, 30);
        button->setMaximumSize(150, 30);
        horizontalLayout->addWidget(button);
    }
    // The expanding spacer takes the spare width, so the buttons stay at the left edge.
    horizontalLayout->addSpacerItem(new QSpacerItem(198, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout);

    auto* cutoff = new QFrame(this);
    cutoff->setObjectName(QStringLiteral("m_cutoffFrame"));
    cutoff->setFixedHeight(5);
    cutoff->setFrameShape(QFrame::StyledPanel);
    cutoff->setFrameShadow(QFrame::Raised);
    cutoff->setStyleSheet(QStringLiteral("background-color: qlineargradient(spread:pad, x1:1, y1:0.636, "
                                         "x2:1, y2:0.296, stop:0.480226 rgba(191, "
                                         "191, 191, 255), stop:1 rgba(255, 255, 255, 255));"));
    verticalLayout->addWidget(cutoff);

    auto* pages = new QHBoxLayout;
    pages->setObjectName(QStringLiteral("m_widgetlayput"));
    pages->setSpacing(0);
    // Stretch 1 gives the extra height to the pages; the button row and the divider stay at their
    // own height.
    verticalLayout->addLayout(pages, 1);

    m_pRunningInfo = new Widget_local_record_RunningInfo(this);
    m_pSchedule = new Widget_local_record_schedule(this);
    // An explicit hide lasts when the page itself is shown later, so the management tab is what
    // the user sees first. A hidden widget takes no room in the layout, which lets the visible one
    // fill the area.
    m_pSchedule->hide();
    m_pRunningInfo->show();
    pages->addWidget(m_pRunningInfo);
    pages->addWidget(m_pSchedule);

    connect(m_recordMngShow, &QPushButton::clicked, this, &Widhet_Local_record_ScheAndMng::RecoedmanagerShow);
    connect(
        m_recordScheShow, &QPushButton::clicked, this, &Widhet_Local_record_ScheAndMng::ReocrdSCheduleShow);
    // These names replace the ones given above, so style sheets and findChild() lookups have to
    // use the later ones.
    setObjectName(QStringLiteral("LocalRecordScheAndMng"));
    cutoff->setObjectName(QStringLiteral("cutoffFram"));
    m_recordMngShow->setText(KVLanguage::text(1283));
    m_recordScheShow->setText(KVLanguage::text(1284));
}

Widhet_Local_record_ScheAndMng::~Widhet_Local_record_ScheAndMng()
{
    // The management tab writes the save paths as it goes; it goes before the schedule page.
    delete m_pRunningInfo;
    // A deleted child leaves its parent's child list, so QWidget's destructor will not delete it
    // again. The null keeps managementTab() from returning a dead pointer while the schedule page
    // is being destroyed.
    m_pRunningInfo = nullptr;
    delete m_pSchedule;
    m_pSchedule = nullptr;
}

void Widhet_Local_record_ScheAndMng::setParentWindow(QWidget* window)
{
    // Held in a QPointer, so it turns null by itself when that window is destroyed.
    m_hostWindow = window;
}

void Widhet_Local_record_ScheAndMng::RecoedmanagerShow()
{
    // Showing the tab that is already visible changes nothing.
    m_pSchedule->hide();
    m_pRunningInfo->show();
}

void Widhet_Local_record_ScheAndMng::ReocrdSCheduleShow()
{
    m_pSchedule->show();
    m_pRunningInfo->hide();
}
