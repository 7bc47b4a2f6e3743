/*
 * Turns playback choices into the values and zero-filled records the device library takes, and
 * reads its events back into Qt types. A speed change starts with fasterMode or slowerMode, whose
 * result then goes through stepValue and thinningChange. The day, month, play and reposition
 * records all take their times from adapterTime, so a change there reaches every one of them. No
 * state is kept between calls: the caller holds the mode and the thinning flag, and only the sound
 * settings and the edition are read from the application settings.
 */
#include "kvplaybackrules.h"

#include "common/filesearch.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "platform/adapter/kvdeviceevent.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QSize>
#include <QToolButton>

namespace {

constexpr quint32 ContinuousColour = 0xFF00FF00;
constexpr quint32 EventColour = 0xFF0066B2;

// x16 is left out on purpose of the callers' logic: going from x8 to x16 therefore ends thinning
// and brings the step value back to 0.
bool isThinningMode(int mode)
{
    return mode == KVPlayFast2 || mode == KVPlayFast4 || mode == KVPlayFast8;
}

// The type number is compared first and the class is then checked by the cast, so a foreign event
// that happens to use the same number gives null instead of a misread payload.
const KVDeviceEvent* deviceEventOfType(const QEvent* event, int type)
{
    if (!event || int(event->type()) != type)
        return nullptr;
    return dynamic_cast<const KVDeviceEvent*>(event);
}

} // namespace

quint32 KVPlaybackRules::recordTypeColour(int recordType)
{
    switch (recordType) {
    case KVRecordType1:
        return ContinuousColour;
    case KVRecordType2:
        return 0xFFFF0000;
    case KVRecordType4:
        return 0xFFFFFF00;
    case KVRecordType8:
        return 0xFF0081C7;
    // These types share one colour, so on the ruler they can be told apart only by their drawing
    // order, see recordTypePriority.
    case KVRecordType16:
    case KVRecordType32:
    case KVRecordType64:
    case KVRecordType112:
        return EventColour;
    case KVRecordTypeAll:
        return 0xFF10AA10;
    default:
        return ContinuousColour;
    }
}

int KVPlaybackRules::recordTypePriority(int recordType)
{
    switch (recordType) {
    case KVRecordType2:
        return 7;
    case KVRecordType4:
        return 6;
    case KVRecordType8:
        return 5;
    case KVRecordType16:
        return 4;
    case KVRecordType32:
        return 3;
    case KVRecordType64:
        return 2;
    // The combined types 112 and All also end here, although recordTypeColour gives them colours
    // of their own.
    default:
        return 1;
    }
}

// Normal speed is never a result: 1/2 steps straight to x2, and pause and single frame count as
// normal. From 1/16 the steps are 1/8, 1/4, 1/2, x2, x4, x8, x16, and x16 then stays.
int KVPlaybackRules::fasterMode(int mode)
{
    switch (mode) {
    case KVPlayNormal:
    case KVPlayPause:
    case KVPlaySingleFrame:
    case KVPlaySlow2:
        return KVPlayFast2;
    case KVPlaySlow4:
        return KVPlaySlow2;
    case KVPlaySlow8:
        return KVPlaySlow4;
    case KVPlaySlow16:
        return KVPlaySlow8;
    case KVPlayFast2:
        return KVPlayFast4;
    case KVPlayFast4:
        return KVPlayFast8;
    case KVPlayFast8:
    case KVPlayFast16:
        return KVPlayFast16;
    default:
        return mode;
    }
}

// Mirrors fasterMode, with x2 stepping straight to 1/2. A new mode has to be entered in both
// switches, otherwise it is returned unchanged and the button has no effect.
int KVPlaybackRules::slowerMode(int mode)
{
    switch (mode) {
    case KVPlayNormal:
    case KVPlayPause:
    case KVPlaySingleFrame:
    case KVPlayFast2:
        return KVPlaySlow2;
    case KVPlaySlow2:
        return KVPlaySlow4;
    case KVPlaySlow4:
        return KVPlaySlow8;
    case KVPlaySlow8:
    case KVPlaySlow16:
        return KVPlaySlow16;
    case KVPlayFast4:
        return KVPlayFast2;
    case KVPlayFast8:
        return KVPlayFast4;
    case KVPlayFast16:
        return KVPlayFast8;
    default:
        return mode;
    }
}

QString KVPlaybackRules::speedLabel(int mode)
{
    switch (mode) {
    case KVPlaySlow2:
        return QStringLiteral("1/2");
    case KVPlaySlow4:
        return QStringLiteral("1/4");
    case KVPlaySlow8:
        return QStringLiteral("1/8");
    case KVPlaySlow16:
        return QStringLiteral("1/16");
    case KVPlayFast2:
        return QStringLiteral("x 2");
    case KVPlayFast4:
        return QStringLiteral("x 4");
    case KVPlayFast8:
        return QStringLiteral("x 8");
    case KVPlayFast16:
        return QStringLiteral("x 16");
    // x32 has a label although fasterMode stops at x16 and isSpeedMode does not count it.
    case KVPlayFast32:
        return QStringLiteral("x 32");
    default:
        return QString();
    }
}

bool KVPlaybackRules::isSpeedMode(int mode)
{
    // The range tests rely on the slow modes, and likewise the fast modes, being numbered in one
    // unbroken run from 2 to 16.
    return (mode >= KVPlaySlow2 && mode <= KVPlaySlow16) || (mode >= KVPlayFast2 && mode <= KVPlayFast16);
}

// For example, x4 with capability 2 gives 2000, while x16 or 1/2 with the same capability gives 0.
int KVPlaybackRules::stepValue(int mode, int frameSkipCapability)
{
    if (!isThinningMode(mode))
        return 0;
    if (frameSkipCapability == 1)
        return 1000;
    if (frameSkipCapability == 2)
        return 2000;
    return 0;
}

bool KVPlaybackRules::isThinnedMode(int mode, int frameSkipCapability)
{
    return isThinningMode(mode) && frameSkipCapability != 0;
}

// Compares the stream's present state with the one the new mode needs and asks for a request only
// when they differ. With capability 2, going from normal to x4 sends control 2 without a re-seek;
// x4 to x8 sends nothing; x8 to x16 sends control 0 and asks for a re-seek. The caller has to keep
// the returned thinned flag and pass it in next time.
KVPlaybackRules::ThinningChange KVPlaybackRules::thinningChange(
    bool thinned, int newMode, int frameSkipCapability)
{
    ThinningChange change;
    // A recorder that cannot thin is never asked to, whatever the stream's flag says.
    if (frameSkipCapability == 0)
        return change;
    change.thinned = isThinnedMode(newMode, frameSkipCapability);
    if (change.thinned == thinned)
        return change;
    change.send = true;
    // The capability is passed through as read: it names the recorder's way of thinning.
    change.control = change.thinned ? frameSkipCapability : 0;
    change.reseek = !change.thinned;
    return change;
}

QDateTime KVPlaybackRules::playedDateTime(quint64 microseconds)
{
    if (microseconds == 0)
        return QDateTime();
    return FileSearch::microsecondsToDateTime(qint64(microseconds));
}

QString KVPlaybackRules::playedTimeText(quint64 microseconds)
{
    const QDateTime played = playedDateTime(microseconds);
    // The null time for 0 is caught here, before its date and time parts are formatted.
    if (!played.isValid())
        return QString();
    const QDate date = played.date();
    const QTime time = played.time();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
        time.hour(), time.minute(), time.second());
}

KVAdapterTime KVPlaybackRules::adapterTime(const QDate& day, const QTime& time)
{
    return adapterTime(day, time.hour(), time.minute(), time.second());
}

// An invalid day leaves year, month and day at 0, which adapterDate reads back as an invalid date.
// The time parts are narrowed without a range check, so the caller must pass valid ones.
KVAdapterTime KVPlaybackRules::adapterTime(const QDate& day, int hour, int minute, int second)
{
    KVAdapterTime result = {};
    if (day.isValid()) {
        result.year = quint16(day.year());
        result.month = quint8(day.month());
        result.day = quint8(day.day());
    }
    result.hour = quint8(hour);
    result.minute = quint8(minute);
    result.second = quint8(second);
    return result;
}

QDate KVPlaybackRules::adapterDate(const KVAdapterTime& time)
{
    return QDate(time.year, time.month, time.day);
}

QTime KVPlaybackRules::adapterTimeOfDay(const KVAdapterTime& time)
{
    return QTime(time.hour, time.minute, time.second);
}

// Formats the raw fields without checking them, so a record with no date reads 0000-00-00 here,
// where adapterDate would return an invalid date.
QString KVPlaybackRules::adapterTimeText(const KVAdapterTime& time)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", int(time.year), int(time.month), int(time.day),
        int(time.hour), int(time.minute), int(time.second));
}

// Here the channel field holds the plain number, unlike in monthQuery. The end is the last second
// of the same day, as the range is not carried into the next one.
KVRecordQuery KVPlaybackRules::dayQuery(
    int channelNumber, const QDate& day, int recordTypeMask, QObject* receiver)
{
    KVRecordQuery query = {};
    query.kind = KVRecordQueryDay;
    query.channel = channelNumber;
    query.start = adapterTime(day, 0, 0, 0);
    query.end = adapterTime(day, 23, 59, 59);
    query.recordTypeMask = recordTypeMask;
    query.receiver = receiver;
    query.context = receiver;
    return query;
}

KVRecordQuery KVPlaybackRules::monthQuery(int channelNumber, int year, int month, QObject* receiver)
{
    const QDate first(year, month, 1);
    KVRecordQuery query = {};
    query.kind = KVRecordQueryMonth;
    // The month search takes a channel bit, not a number: channel 3 becomes 8. The shift is done
    // unsigned so that channel 31 can reach the top bit, and the mask keeps the shift count below
    // 32.
    query.channel = qint32(quint32(1) << (channelNumber & 31));
    query.start = adapterTime(first, 0, 0, 0);
    // The last day comes from the calendar, so February 2024 ends on the 29th at 23:59:59.
    query.end = adapterTime(QDate(year, month, first.daysInMonth()), 23, 59, 59);
    query.recordTypeMask = KVRecordTypeAll;
    query.receiver = receiver;
    query.context = receiver;
    return query;
}

// Asks for the whole day from midnight; starting at a later time is the task of repositionPair.
KVRecordPlayRequest KVPlaybackRules::playRequest(
    int channelNumber, int recordTypeMask, const QDate& day, QObject* receiver)
{
    KVRecordPlayRequest request = {};
    request.channel = channelNumber;
    request.recordTypeMask = recordTypeMask;
    request.start = adapterTime(day, 0, 0, 0);
    request.end = adapterTime(day, 23, 59, 59);
    request.receiver = receiver;
    request.context = receiver;
    return request;
}

KVRecordPlayTarget KVPlaybackRules::playTarget(QWidget* surface, QPlayHandle synchronousId, int windowIndex)
{
    KVRecordPlayTarget target = {};
    target.surface = surface;
    target.syncId = qint32(synchronousId);
    // The flag has to agree with the id: 128 goes with a synchronous playback, 64 with a tile
    // playing alone.
    target.flags = synchronousId ? 128 : 64;
    target.windowIndex = windowIndex;
    return target;
}

KVCaptureRequest KVPlaybackRules::captureRequest(const QString& picturePath, int windowIndex)
{
    KVCaptureRequest request = {};
    // The size of the record's own array is passed as the limit, so the call follows the field if
    // its width changes.
    FileSearch::fillCharBuffer(request.path, picturePath, int(sizeof(request.path)));
    request.windowIndex = windowIndex;
    request.mode = 1;
    return request;
}

KVLocalRecordRequest KVPlaybackRules::localRecordRequest(
    const QString& recordPath, const QString& snapshotPath)
{
    KVLocalRecordRequest request = {};
    // Options 0 and 2 are switched on; the others stay 0 from the initialisation.
    request.options[0] = 1;
    request.options[2] = 1;
    FileSearch::fillCharBuffer(request.recordPath, recordPath, int(sizeof(request.recordPath)));
    FileSearch::fillCharBuffer(request.picturePath, snapshotPath, int(sizeof(request.picturePath)));
    return request;
}

KVRepositionPair KVPlaybackRules::repositionPair(const QDate& day, const QTime& time)
{
    return repositionPair(day, time.hour(), time.minute(), time.second());
}

// Only the start moves, the end stays at 23:59:59: a seek to 14:30:00 asks for 14:30:00 to
// 23:59:59 of that day.
KVRepositionPair KVPlaybackRules::repositionPair(const QDate& day, int hour, int minute, int second)
{
    KVRepositionPair pair = {};
    pair.from = adapterTime(day, hour, minute, second);
    pair.to = adapterTime(day, 23, 59, 59);
    return pair;
}

KVSyncPlayRequest KVPlaybackRules::syncPlayRequest(
    KVAdapterHandle device, int referenceWindow, int frameSkipCapability)
{
    KVSyncPlayRequest request = {};
    request.connection = device;
    request.referenceWindow = referenceWindow;
    request.frameSkipCapability = frameSkipCapability;
    return request;
}

KVSyncPlayRequest KVPlaybackRules::idleSyncPlayRequest()
{
    return syncPlayRequest(nullptr, -1, 0);
}

KVReceiverPair KVPlaybackRules::receiverPair(QObject* receiver)
{
    KVReceiverPair pair = {};
    pair.receiver = receiver;
    pair.context = receiver;
    return pair;
}

// A rectangle dragged up or to the left has its edges swapped, so they are put in order here.
// Corners (100, 80) and (40, 20) give left 40, right 100, top 20 and bottom 80.
ViewAreaRect KVPlaybackRules::viewArea(const QRect& rectangle)
{
    ViewAreaRect area = {};
    area.left = qMin(rectangle.left(), rectangle.right());
    area.right = qMax(rectangle.left(), rectangle.right());
    area.top = qMin(rectangle.top(), rectangle.bottom());
    area.bottom = qMax(rectangle.top(), rectangle.bottom());
    return area;
}

// The segment is copied out because the payload belongs to the event. A null target only tests the
// event, and on failure the target is left untouched.
bool KVPlaybackRules::segmentFromEvent(const QEvent* event, KVRecordSegment* segment)
{
    const KVDeviceEvent* deviceEvent = deviceEventOfType(event, KVEventRecordSegment);
    const KVRecordSegment* found = deviceEvent ? deviceEvent->payloadAs<KVRecordSegment>() : nullptr;
    if (!found)
        return false;
    if (segment)
        *segment = *found;
    return true;
}

QDate KVPlaybackRules::recordDayFromEvent(const QEvent* event)
{
    const KVDeviceEvent* deviceEvent = deviceEventOfType(event, KVEventRecordDay);
    const KVRecordDay* day = deviceEvent ? deviceEvent->payloadAs<KVRecordDay>() : nullptr;
    if (!day)
        return QDate();
    return QDate(day->year, day->month, day->day);
}

int KVPlaybackRules::playInfoCode(const QEvent* event)
{
    const KVDeviceEvent* deviceEvent = deviceEventOfType(event, KVEventPlayInfo);
    // A matching event whose own code is 0 looks the same to the caller as an event of another
    // type.
    return deviceEvent ? deviceEvent->code() : 0;
}

// The setting is read anew on each call, so a change applies from the next call on.
bool KVPlaybackRules::autoOpenSound()
{
    const KVAppSettings* s = Model_ServiceLocator::appSettings();
    return s && s->autoOpenSound.boolValue();
}

bool KVPlaybackRules::multiSound()
{
    const KVAppSettings* s = Model_ServiceLocator::appSettings();
    return s && s->enableMultiSound.boolValue();
}

QString KVPlaybackRules::slowerButtonIcon()
{
    const KVAppSettings* s = Model_ServiceLocator::appSettings();
    const bool skyBack = s && (s->isNimbi || s->isPexa);
    return skyBack ? QStringLiteral("playback-back_sky") : QStringLiteral("playback-back");
}

QToolButton* KVPlaybackRules::controlBarButton(
    QWidget* bar, const char* objectName, const QString& icon, int tooltip, const QSize& iconSize)
{
    // The bar is the parent and deletes the button with itself.
    auto* button = new QToolButton(bar);
    button->setObjectName(QLatin1String(objectName));
    setButtonIcon(button, icon);
    button->setIconSize(iconSize);
    button->setAutoRaise(true);
    button->setToolTip(KVLanguage::text(tooltip));
    return button;
}

void KVPlaybackRules::setButtonIcon(QToolButton* button, const QString& icon)
{
    button->setIcon(QIcon(Model_ServiceLocator::iconPath(icon)));
    // The short name is kept, not the resolved path, since a QIcon cannot be asked for the name it
    // was chosen by.
    button->setProperty("iconName", icon);
}

// While the tile does not play, soundOn is ignored.
void KVPlaybackRules::showSoundState(QToolButton* button, bool tilePlays, bool soundOn)
{
    if (tilePlays) {
        setButtonIcon(button, soundOn ? QStringLiteral("playback-sound_on") : QStringLiteral("playback-sound_off"));
        button->setEnabled(true);
    } else {
        setButtonIcon(button, QStringLiteral("playback-sound_off"));
        button->setEnabled(false);
    }
}

void KVPlaybackRules::selectInTree(QAbstractItemView* tree, const QModelIndex& index)
{
    if (!index.isValid()) {
        // A view has no selection model until it is given a model. Clearing the selection leaves
        // the tree's current index where it was.
        if (tree->selectionModel())
            tree->selectionModel()->clearSelection();
        return;
    }
    tree->setCurrentIndex(index);
    tree->scrollTo(index, QAbstractItemView::EnsureVisible);
}
