/*
 * Builds three context menus once and, before showing one, sets its entries from the clicked
 * item's streams, login state, open channels and the user's rights. It also turns a left-button
 * move into a drag that carries an item's kind and identifier. On the drop side droppedIndex takes
 * these two values back through the source tree's model to an index, so an item deleted during the
 * drag is simply not found. The press position links the press and move handlers, and the action
 * table links the constructor with the prepare functions.
 */
#include "liveview/mainviewtree.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "liveview/mimedata.h"
#include "users/kvcuruserright.h"
#include "widgets/kvdragitemlookup.h"
#include "widgets/kvitemroles.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>

namespace {

constexpr int TextMainStreamAll = 285;
constexpr int TextSubStreamAll = 286;
constexpr int TextOpenAll = 287;
constexpr int TextCloseAll = 288;
constexpr int TextRemoteConfig = 289;
constexpr int TextTalk = 290;
constexpr int TextAlarmSubscription = 292;
constexpr int TextMainStream = 293;
constexpr int TextSubStream = 294;
constexpr int TextDeviceTime = 1773;
constexpr int TextMobileStreamAll = 1777;
constexpr int TextMobileStream = 1778;
constexpr int TextDeviceManagement = 940;

// Compared with a channel's StreamType. A channel with some other value counts as neither main nor
// sub, which the mobile branch of the device menu relies on.
constexpr int MainStream = 0;
constexpr int SubStream = 1;
// Compared with a device's deviceType, not with StreamType. The device menu shows its mobile entry
// for the first kind only, the channel menu for both.
constexpr int MobileKind = 3;
constexpr int MobileChannelKind = 4;
constexpr int DragPictureWidth = 30;

// What a tree drag carries: the item's kind and its stored identifier, never its address.
struct TreeDragValue
{
    qint32 kind;
    // Fills the gap before the 64-bit identifier, so the raw bytes that travel (4 + 4 + 8 = 16)
    // hold no unset padding.
    qint32 reserved;
    qint64 id;
};

// A channel opened while offline counts as open too, so it can still be closed from the menu.
bool isOpen(const KVGroupChannel* channel)
{
    const int state = channel->previewState();
    return state == KVGroupChannel::Open || state == KVGroupChannel::OpenWhileOffline;
}

// May be null; callers test it and treat null as no right.
const KVCurUserRight* rights()
{
    return Model_ServiceLocator::curUserRight();
}

// An empty name for other kinds makes the drag start without a picture.
QString dragPictureName(int kind)
{
    switch (kind) {
    case OBJECT_GROUP:
        return QStringLiteral("addgroup");
    case OBJECT_GROUP_DEVICE:
        return QStringLiteral("device");
    case OBJECT_CHANNEL:
        return QStringLiteral("channel");
    default:
        return QString();
    }
}

} // namespace

// The actions live as long as the tree, and the prepare functions change only their enabled,
// checked and visible states. Connections made to them once therefore stay good for every later
// menu. Entries appear in the order they are added here.
MainViewTree::MainViewTree(QWidget* parent)
    : QTreeView(parent)
{
    m_groupMenu = new QMenu(this);
    m_deviceMenu = new QMenu(this);
    m_channelMenu = new QMenu(this);
    m_groupActions = new QActionGroup(this);
    m_openCloseActions = new QActionGroup(this);
    m_deviceStreamActions = new QActionGroup(this);
    m_channelStreamActions = new QActionGroup(this);
    // The groups only collect their entries: none of them excludes another.
    for (QActionGroup* group :
        { m_groupActions, m_openCloseActions, m_deviceStreamActions, m_channelStreamActions })
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);

    addEntry(GroupMainStreamAll, TextMainStreamAll, m_groupMenu, m_groupActions);
    addEntry(GroupSubStreamAll, TextSubStreamAll, m_groupMenu, m_groupActions);
    QAction* deviceTime = addEntry(GroupDeviceTime, TextDeviceTime, m_groupMenu, m_groupActions);
    // Read once here: a later change of the setting does not show or hide the entry.
    const KVAppSettings* settings = KVAppSettings::instance();
    deviceTime->setVisible(settings && settings->isGalvo);

    addEntry(DeviceOpenAll, TextOpenAll, m_deviceMenu, m_openCloseActions);
    addEntry(DeviceCloseAll, TextCloseAll, m_deviceMenu, m_openCloseActions);
    m_deviceMenu->addSeparator();
    addEntry(DeviceMainStreamAll, TextMainStreamAll, m_deviceMenu, m_deviceStreamActions);
    addEntry(DeviceSubStreamAll, TextSubStreamAll, m_deviceMenu, m_deviceStreamActions);
    // Hidden until prepareDeviceMenu meets a device of the mobile kind; it sets the visibility
    // anew for each device.
    addEntry(DeviceMobileStreamAll, TextMobileStreamAll, m_deviceMenu, m_deviceStreamActions)
        ->setVisible(false);
    m_deviceMenu->addSeparator();
    QAction* alarm = addEntry(DeviceAlarmSubscription, TextAlarmSubscription, m_deviceMenu, nullptr);
    // A checkable action flips its own tick when triggered. prepareDeviceMenu sets the tick from
    // the real state each time, so a request that failed does not leave a wrong tick behind.
    alarm->setCheckable(true);
    alarm->setChecked(true);
    addEntry(DeviceManagement, TextDeviceManagement, m_deviceMenu, nullptr);
    addEntry(DeviceRemoteConfig, TextRemoteConfig, m_deviceMenu, nullptr);
    QAction* talk = addEntry(DeviceTalk, TextTalk, m_deviceMenu, nullptr);
    talk->setCheckable(true);
    talk->setChecked(true);
    // Stays hidden until prepareDeviceMenu meets a device whose infoFlag is set.
    talk->setVisible(false);

    addEntry(ChannelMainStream, TextMainStream, m_channelMenu, m_channelStreamActions);
    addEntry(ChannelSubStream, TextSubStream, m_channelMenu, m_channelStreamActions);
    addEntry(ChannelMobileStream, TextMobileStream, m_channelMenu, m_channelStreamActions)->setVisible(false);

    // Columns are as wide as their contents and the last one does not stretch, so a long name is
    // reached by scrolling sideways.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
}

MainViewTree::~MainViewTree() = default;

// Makes the action a child of the tree and files it under its entry for action(). Without a group
// the action can only be connected by itself.
QAction* MainViewTree::addEntry(Entry entry, int text, QMenu* menu, QActionGroup* group)
{
    auto* action = new QAction(KVLanguage::text(text), this);
    if (group)
        group->addAction(action);
    menu->addAction(action);
    m_actions[entry] = action;
    return action;
}

// ---------------------------------------------------------------------------------------------
// Dragging

QString MainViewTree::dragFormat()
{
    return QStringLiteral("grouptree-drag");
}

void MainViewTree::mousePressEvent(QMouseEvent* event)
{
    QTreeView::mousePressEvent(event);
    // Other buttons leave the position alone, so a right click cannot move the start point of a
    // left-button drag.
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->position().toPoint();
}

void MainViewTree::mouseMoveEvent(QMouseEvent* event)
{
    QTreeView::mouseMoveEvent(event);
    // The distance is the sum of both axes. With a start distance of 10, a move by (4, 5) is still
    // a click, while (5, 5) starts the drag.
    if (!(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // Looks up the pressed position, not the current one: by now the pointer may be over a
    // neighbouring row, but the item first gripped is the one meant.
    const QModelIndex index = indexAt(m_pressPos);
    const auto* tree = qobject_cast<const KVGroupsModel*>(index.model());
    if (!index.isValid() || !tree)
        return;
    // Items not stored yet share negative identifiers: they name nothing a drop could find.
    bool numbered = false;
    const qint64 id = index.data(KvItemRole::ItemId).toLongLong(&numbered);
    const int kind = tree->itemType(index);
    if (!numbered || id < 0 || kind == OBJECT_INVALID)
        return;

    // The drag takes ownership of the data, and Qt disposes of the drag object after it has run,
    // so neither is deleted here.
    auto* data = new MimeData<TreeDragValue>;
    data->setValue(dragFormat(), TreeDragValue { kind, 0, id });
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QString picture = dragPictureName(kind);
    if (!picture.isEmpty()) {
        const QPixmap pixmap(Model_ServiceLocator::iconPath(picture));
        if (!pixmap.isNull())
            drag->setPixmap(pixmap.scaledToWidth(DragPictureWidth));
    }
    execDrag(drag);
    // The base handler may have put the view into a selecting or dragging state, and the drag's
    // own loop takes the button release that would end it. Without this reset the next move could
    // carry on the old selection.
    setState(NoState);
}

// Virtual and apart from the move handler, so a subclass can replace the blocking call while all
// the checks and the data stay the same.
void MainViewTree::execDrag(QDrag* drag)
{
    drag->exec(Qt::MoveAction);
}

QModelIndex MainViewTree::droppedIndex(const QMimeData* data, const QObject* source)
{
    // Drags from other processes have no source widget.
    const auto* tree = qobject_cast<const MainViewTree*>(source);
    // The format test keeps out other drags started by the same widget.
    if (!tree || !data || !data->hasFormat(dragFormat()))
        return {};
    const auto* model = qobject_cast<const KVGroupsModel*>(tree->model());
    bool whole = false;
    // whole turns false when the data is not exactly the size of one value; the returned value is
    // then all zeros, which would pass the identifier test by itself.
    const TreeDragValue value = MimeData<TreeDragValue>::valueOf(data, dragFormat(), &whole);
    if (!model || !whole || value.id < 0)
        return {};
    // The lookup belongs to the source tree's own model, so the index returned is valid for that
    // model and not for another tree's.
    const KvDragItemLookup* lookup = KvDragItemLookup::forModel(model);
    auto* item = lookup ? qobject_cast<KVModel_Base*>(lookup->dragItem(value.kind, value.id)) : nullptr;
    return item ? model->indexOfItem(item) : QModelIndex();
}

// ---------------------------------------------------------------------------------------------
// Context menus

void MainViewTree::contextMenuEvent(QContextMenuEvent* event)
{
    // A click on the empty area below the items opens nothing.
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    if (QMenu* menu = prepareMenu(index))
        menu->exec(event->globalPos());
}

QMenu* MainViewTree::prepareMenu(const QModelIndex& index)
{
    // The three functions called below cast the model without a check and rely on this one. An
    // invalid index has a null model and fails here as well.
    const auto* tree = qobject_cast<const KVGroupsModel*>(index.model());
    if (!index.isValid() || !tree)
        return nullptr;
    switch (tree->itemType(index)) {
    case OBJECT_GROUP:
        return prepareGroupMenu(index);
    case OBJECT_GROUP_DEVICE:
        return prepareDeviceMenu(index);
    case OBJECT_CHANNEL:
        return prepareChannelMenu(index);
    default:
        return nullptr;
    }
}

QMenu* MainViewTree::prepareGroupMenu(const QModelIndex& index)
{
    const auto* tree = static_cast<const KVGroupsModel*>(index.model());
    auto* group = qobject_cast<KVGroup*>(tree->itemFromIndex(index));
    if (!group)
        return nullptr;
    int total = 0;
    int main = 0;
    int sub = 0;
    // Counts over all channels of all devices in the group. Each comparison adds 1 or 0, so
    // streams 0, 0 and 1 give total 3, main 2, sub 1, and both entries stay enabled.
    for (const KVGroupDevice* groupDevice : group->groupDevices()) {
        for (const KVGroupChannel* channel : groupDevice->channels()) {
            ++total;
            main += channel->StreamType == MainStream;
            sub += channel->StreamType == SubStream;
        }
    }
    // A group without channels counts as all on the main stream.
    const bool allMain = main == total;
    // Excluding allMain matters for an empty group, where both counts equal the total of 0: only
    // the main stream entry is disabled then, not both.
    const bool allSub = !allMain && sub == total;
    action(GroupMainStreamAll)->setEnabled(!allMain);
    action(GroupSubStreamAll)->setEnabled(!allSub);
    return m_groupMenu;
}

QMenu* MainViewTree::prepareDeviceMenu(const QModelIndex& index)
{
    const auto* tree = static_cast<const KVGroupsModel*>(index.model());
    auto* groupDevice = qobject_cast<KVGroupDevice*>(tree->itemFromIndex(index));
    // A placement whose device was removed offers nothing: every entry acts on the device.
    KVDevice* device = groupDevice ? groupDevice->device() : nullptr;
    if (!device)
        return nullptr;
    const KVCurUserRight* right = rights();
    const bool loggedIn = groupDevice->deviceStatus() == DEV_LOGIN;
    const bool mobileKind = device->deviceType == MobileKind;
    action(DeviceMobileStreamAll)->setVisible(mobileKind);

    QAction* alarm = action(DeviceAlarmSubscription);
    QAction* config = action(DeviceRemoteConfig);
    QAction* talk = action(DeviceTalk);
    // The tick is set for an offline device too, so the greyed entry still tells the subscription
    // state.
    alarm->setEnabled(loggedIn);
    alarm->setChecked(groupDevice->isAlarmSubscribed());
    if (loggedIn) {
        // Needs a real device, the right to configure this very device and the general operating
        // right; without a rights object it stays off.
        config->setEnabled(
            !groupDevice->isVirtual() && right && right->canDeviceConfig(device) && right->canDeviceOP());
        // Clears what the last device left behind, since the action is shared; the block below
        // enables it again where talk is possible.
        talk->setEnabled(false);
        if (device->infoFlag) {
            // Talk is offered to the user who may talk with this device only.
            talk->setEnabled(right && right->canDualtalk(device));
            talk->setVisible(true);
            // The tick means that a talk is running now, not that it is allowed.
            talk->setChecked(device->talkHandle != nullptr);
        }
    } else {
        config->setEnabled(false);
        if (device->infoFlag)
            talk->setVisible(true);
        talk->setChecked(false);
        talk->setEnabled(false);
    }

    const QList<KVGroupChannel*>& channels = groupDevice->channels();
    const int count = int(channels.size());
    int open = 0;
    int main = 0;
    int sub = 0;
    // One pass gathers all the counts used below. A channel may raise open and one of the stream
    // counts together.
    for (const KVGroupChannel* channel : channels) {
        open += isOpen(channel);
        main += channel->StreamType == MainStream;
        sub += channel->StreamType == SubStream;
    }
    if (open == 0) {
        action(DeviceOpenAll)->setEnabled(loggedIn);
        action(DeviceCloseAll)->setEnabled(false);
    } else {
        // With 3 of 4 channels open both entries are enabled; with 4 of 4 only closing is. Closing
        // does not need a login, so tiles of a device that dropped out can still be closed.
        action(DeviceOpenAll)->setEnabled(loggedIn && open < count);
        action(DeviceCloseAll)->setEnabled(true);
    }

    QAction* mainAll = action(DeviceMainStreamAll);
    QAction* subAll = action(DeviceSubStreamAll);
    QAction* mobileAll = action(DeviceMobileStreamAll);
    // Three streams are possible here, so an entry is disabled only when its stream is already
    // used by all channels. Two channels on main and two on sub leave all three enabled; four
    // channels on neither disable only the mobile entry.
    if (mobileKind) {
        mainAll->setEnabled(true);
        subAll->setEnabled(true);
        mobileAll->setEnabled(true);
        if (main == count)
            mainAll->setEnabled(false);
        else if (sub == count)
            subAll->setEnabled(false);
        else if (main == 0 && sub == 0)
            mobileAll->setEnabled(false);
    } else if (main == count) {
        mainAll->setEnabled(false);
        subAll->setEnabled(true);
    } else if (main > 0) {
        mainAll->setEnabled(true);
        subAll->setEnabled(true);
    } else {
        // For other devices, no channel on main is taken as all on sub. A device without channels
        // does not get here: its main count of 0 equals its channel count, which disables the main
        // entry above.
        mainAll->setEnabled(true);
        subAll->setEnabled(false);
    }
    return m_deviceMenu;
}

QMenu* MainViewTree::prepareChannelMenu(const QModelIndex& index)
{
    const auto* tree = static_cast<const KVGroupsModel*>(index.model());
    auto* channel = qobject_cast<KVGroupChannel*>(tree->itemFromIndex(index));
    // Entries depend on the device's kind, so a channel without a device gets no menu.
    if (!channel || !channel->device)
        return nullptr;
    const int kind = channel->device->deviceType;
    action(ChannelMobileStream)->setVisible(kind == MobileKind || kind == MobileChannelKind);
    action(ChannelMainStream)->setEnabled(channel->StreamType != MainStream);
    action(ChannelSubStream)->setEnabled(channel->StreamType != SubStream);
    // Disabled when the channel is on neither of the other two streams, so exactly one of the
    // three entries is disabled.
    action(ChannelMobileStream)
        ->setEnabled(channel->StreamType == MainStream || channel->StreamType == SubStream);
    return m_channelMenu;
}
