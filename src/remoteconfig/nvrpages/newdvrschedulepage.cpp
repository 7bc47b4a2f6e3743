/*
 * Connects the shared week schedule form to the analysis schedule parameter. Loading queries the
 * channels' records and points the board at the shown channel, picking another channel points it
 * at that one, and saving sends the records back. The record buffers and the board itself are
 * handled by the base class.
 */
#include "remoteconfig/nvrpages/newdvrschedulepage.h"

#include "common/kvlanguage.h"
#include "platform/records/schedulerecords.h"
#include "remoteconfig/common/newdvrscheduleframe.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// The navigation texts of the three analysis pages name the types.
constexpr int TextPerimeter = 639;
constexpr int TextDiagnosis = 640;
constexpr int TextObjects = 641;
constexpr int AllThreeTypes = 7;

} // namespace

NewDVRSchedulePage::NewDVRSchedulePage(QWidget* parent, int, int)
    : WeekSchedulePage(parent, AnalysisSchedule, WeekScheduleRecord::Size, WeekScheduleRecord::OffsetGrid)
{
    buildForm(new NewDVRScheduleFrame(nullptr, AllThreeTypes), AllThreeTypes,
        { KVLanguage::text(TextPerimeter), KVLanguage::text(TextDiagnosis), KVLanguage::text(TextObjects) });
    // Nothing leads back from this page.
    m_pReturnButton->hide();
    connect(
        m_pChannelList, &QComboBox::currentIndexChanged, this, &NewDVRSchedulePage::OnComboChannelChanged);
}

// A call without a frame is passed to the factory that was registered before, if there was one.
void NewDVRSchedulePage::install()
{
    const auto previous = RemoteSetWidget::pageFactory(AnalysisSchedule);
    RemoteSetWidget::setPageFactory(AnalysisSchedule, [previous](RemoteSetWidget* frame) -> ParamDlg* {
        if (frame)
            return new NewDVRSchedulePage(frame, 0, 0);
        return previous ? previous(frame) : nullptr;
    });
}

int NewDVRSchedulePage::loadParams()
{
    const int result = queryRecords(WeekScheduleRecord::ParamIdAnalysis, nullptr, 0);
    if (result != 0) {
        setEnabled(false);
        // The board is rearmed on the failure path too, as it is after a successful load and after
        // every save.
        rearmBoard();
        return result;
    }
    // Only a load with no channel shown yet selects the first one; later loads keep the user's
    // channel. The signal is blocked because pointBoardAt is called just below anyway.
    if (m_shownChannel < 0 && exchangedCount() > 0) {
        const QSignalBlocker blocker(m_pChannelList);
        m_pChannelList->setCurrentIndex(0);
        m_shownChannel = 0;
    }
    pointBoardAt(m_shownChannel);
    paramTrackingState().tracking = 1;
    setEnabled(true);
    rearmBoard();
    return result;
}

int NewDVRSchedulePage::saveParams()
{
    const int result = sendRecords(WeekScheduleRecord::ParamIdAnalysis, nullptr);
    rearmBoard();
    return result;
}

void NewDVRSchedulePage::OnComboChannelChanged(int index)
{
    // A combo box reports -1 when it loses its current item, for example on being cleared, and no
    // channel belongs to that.
    if (index < 0)
        return;
    pointBoardAt(index);
}
