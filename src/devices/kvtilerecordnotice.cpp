/*
 * Picks the failed-write notice for one stream out of a tile's events and tells the user which
 * folder is concerned.
 */
#include "devices/kvtilerecordnotice.h"

#include "common/kvlanguage.h"
#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvrecordnotice.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int TextRecordWriteFailed = 9800;

} // namespace

namespace KvTileRecordNotice {

bool isWriteFailure(const QEvent* event, const void* handle)
{
    if (!event || !handle || int(event->type()) != KVEventRecordNotice)
        return false;
    // The cast relies on the event type checked above, so that test must stay first.
    const auto* notice = static_cast<const KVDeviceEvent*>(event);
    return notice->code() == KVRecordNoticeWriteFailed && notice->object() == handle;
}

void tellWriteFailure(const QString& recordPath)
{
    // Dropping the file name leaves the folder: "/rec/a.mp4" gives "/rec".
    const QString folder = QFileInfo(recordPath).absolutePath();
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(TextRecordWriteFailed).arg(QDir::toNativeSeparators(folder)));
}

} // namespace KvTileRecordNotice
