/*
 * Follows a tree item from the mouse press to the drop target. A drag from KvTreeView is captured
 * as payload bytes, and KvDragPayload::fromMimeData checks such bytes together with the object the
 * drag came from; item() then finds the live object through the lookup installed for that tree's
 * model. Acceptance and resolution are separate results, and many tests expect a valid payload
 * whose item is null. Kind numbers equal tree levels: 1 group, 2 device, 3 channel. init builds a
 * fresh view, model and lookup entry for each slot, and cleanup takes them down again.
 */
#include "common/kvappinfo.h"
#include "common/kvlanguage.h"
#include "widgets/kvdragitemlookup.h"
#include "widgets/kvdragpayload.h"
#include "widgets/kvitemroles.h"
#include "widgets/kvtreeview.h"

#include "kvtestsupport.h"

#include <QAction>
#include <QDrag>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Records the drags the view starts instead of running them modally.
class RecordingTreeView : public KvTreeView
{
public:
    using KvTreeView::KvTreeView;

    QList<QByteArray> payloads;

protected:
    // Stands in for the modal drag loop, which would block the test. The bytes are copied out
    // because the mime data belongs to the drag and goes with it.
    void execDrag(QDrag* drag) override
    {
        payloads << drag->mimeData()->data(KvDragPayload::mimeType());
        // The drop side accepts a payload by its source object, so the drag has to name the tree
        // itself.
        QCOMPARE(drag->source(), this);
        // Qt would normally dispose of a drag after running it. This one never runs, so it is
        // released here, but only later, so that the caller may still use the pointer.
        drag->deleteLater();
    }
};

// What the devices area installs: items by kind and identifier, gone once deleted.
class ItemLookup : public KvDragItemLookup
{
public:
    QMap<QPair<int, qint64>, QPointer<QObject>> items;

    // An unknown key and an object deleted since both come back as null: the first through the
    // map's default value, the second through QPointer.
    QObject* dragItem(int kind, qint64 id) const override { return items.value({ kind, id }); }
};

// A group with one device and one channel, numbered as given.
QStandardItemModel* makeChannelTree(qint64 channelId, QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    auto* group = new QStandardItem(QStringLiteral("Group"));
    group->setData(qint64(1), KvItemRole::ItemId);
    auto* device = new QStandardItem(QStringLiteral("Device"));
    // Group and device share the number 1, so an identifier only means something together with its
    // kind.
    device->setData(qint64(1), KvItemRole::ItemId);
    auto* channel = new QStandardItem(QStringLiteral("Channel"));
    channel->setData(channelId, KvItemRole::ItemId);
    device->appendRow(channel);
    group->appendRow(device);
    model->appendRow(group);
    return model;
}

QModelIndex firstChannel(const QAbstractItemModel* model)
{
    // Reads from the inside out: first group, its first device, that device's first channel. All
    // three levels must exist.
    return model->index(0, 0, model->index(0, 0, model->index(0, 0)));
}

QStandardItem* makeItem(const QString& name, qint64 id)
{
    auto* item = new QStandardItem(name);
    item->setData(id, KvItemRole::ItemId);
    // Every item built here may be dragged as far as the model is concerned, so when no drag
    // starts it is the view that held it back.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    return item;
}

// Builds the wire form by hand: QDataStream writes big-endian, 4 bytes of kind and then 8 of
// identifier, 12 in all. The parameter types fix those widths, so a plain int for the identifier
// would change the layout if written directly.
QByteArray payloadBytes(qint32 kind, qint64 id)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << kind << id;
    return bytes;
}

} // namespace

class tst_KvTreeView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void channelDragCarriesKindAndIdentifier();
    void dragUsesItemUnderThePress();
    void levelsAreGatedByTheirFlags_data();
    void levelsAreGatedByTheirFlags();
    void shortMoveStartsNothing();
    void itemWithoutIdentifierIsNotDragged();
    void dropResolvesLiveItemOnly();
    void dropResolvesInTheModelOfTheSourceTree();
    void dropAfterTheTreeChangedModelResolvesNothing();
    void unsavedItemNeverResolves();
    void dropRefusesForeignOrMalformedPayloads_data();
    void dropRefusesForeignOrMalformedPayloads();
    void dropIsTakenFromChannelTreesOnly_data();
    void dropIsTakenFromChannelTreesOnly();
    void groupMenuExpandsAndCollapsesWithDevices();
    void groupMenuChecksTheCurrentState();

private:
    // The arguments of these three helpers are row numbers, not identifiers: channel(0, 0, 1) is
    // the item numbered 101.
    QModelIndex group(int row) const { return m_model->index(row, 0); }
    QModelIndex device(int g, int d) const { return m_model->index(d, 0, group(g)); }
    QModelIndex channel(int g, int d, int c) const { return m_model->index(c, 0, device(g, d)); }
    void dragFrom(const QModelIndex& from, const QModelIndex& to);

    std::unique_ptr<RecordingTreeView> m_view;
    // Owned by the view as its QObject parent. One test deletes it early and sets this back to
    // null.
    QStandardItemModel* m_model = nullptr;
    // The tests hand out its address through install, so cleanup withdraws it from the model
    // before the next test.
    ItemLookup m_lookup;
};

void tst_KvTreeView::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
    // The context menu test compares an action's text with an entry from this language file.
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
}

void tst_KvTreeView::cleanupTestCase()
{
    KVLanguage::release();
}

void tst_KvTreeView::init()
{
    m_view = std::make_unique<RecordingTreeView>();
    m_model = new QStandardItemModel(m_view.get());
    // Group 1 > device 10 > channels 100, 101, 102; group 2 > devices 20 (channel 200), 21.
    QStandardItem* first = makeItem(QStringLiteral("Group A"), 1);
    QStandardItem* recorder = makeItem(QStringLiteral("Recorder"), 10);
    // Identifiers run one behind the names: "Camera 2" is 101.
    for (int c = 0; c < 3; ++c)
        recorder->appendRow(makeItem(QStringLiteral("Camera %1").arg(c + 1), 100 + c));
    first->appendRow(recorder);
    QStandardItem* second = makeItem(QStringLiteral("Group B"), 2);
    QStandardItem* other = makeItem(QStringLiteral("Other"), 20);
    other->appendRow(makeItem(QStringLiteral("Door"), 200));
    second->appendRow(other);
    second->appendRow(makeItem(QStringLiteral("Spare"), 21));
    m_model->appendRow(first);
    m_model->appendRow(second);
    m_view->setModel(m_model);
    KvDragItemLookup::install(m_model, &m_lookup);
    // Only expanded rows have a visible rectangle, and dragFrom aims at the centre of that
    // rectangle.
    m_view->expandAll();
    m_view->resize(300, 400);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void tst_KvTreeView::cleanup()
{
    // Withdrawn while the model still exists; resetting the view in the next step destroys the
    // model along with it.
    KvDragItemLookup::install(m_model, nullptr);
    m_view.reset();
    m_lookup.items.clear();
}

// Plays a whole drag from one item to another with the left button. Both items must be visible,
// since the points come from their rectangles.
void tst_KvTreeView::dragFrom(const QModelIndex& from, const QModelIndex& to)
{
    QWidget* viewport = m_view->viewport();
    const QPoint start = m_view->visualRect(from).center();
    QPoint end = m_view->visualRect(to).center();
    // Inside a single item the pointer still has to travel the full start distance, the smallest
    // move that counts as a drag.
    if (from == to)
        end += QPoint(QApplication::startDragDistance(), 0);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    // Built by hand to say that the left button is held during the move: the changed button is
    // none, the held buttons are left. Without the held button it would be a mere hover.
    QMouseEvent move(
        QEvent::MouseMove, end, viewport->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, end);
}

void tst_KvTreeView::channelDragCarriesKindAndIdentifier()
{
    m_view->setChannelDragEnabled(true);
    dragFrom(channel(0, 0, 1), channel(0, 0, 1));

    QCOMPARE(m_view->payloads.size(), 1);
    const QByteArray bytes = m_view->payloads.first();
    // Four bytes of kind and eight of identifier, both big-endian: 3 for a channel, then 0x65,
    // which is 101, the second camera.
    QCOMPARE(bytes.size(), 12);
    QCOMPARE(bytes.left(4), QByteArray::fromHex("00000003"));
    QCOMPARE(bytes.mid(4), QByteArray::fromHex("0000000000000065"));
}

void tst_KvTreeView::dragUsesItemUnderThePress()
{
    m_view->setChannelDragEnabled(true);
    dragFrom(channel(0, 0, 0), channel(0, 0, 2));

    QCOMPARE(m_view->payloads.size(), 1);
    KvDragPayload payload;
    QVERIFY(KvDragPayload::decode(m_view->payloads.first(), &payload));
    QCOMPARE(payload.kind, int(KvDragPayload::Channel));
    // The press lands on camera 100 and the pointer is already over 102 when the drag starts. The
    // payload must name the item pressed, not the one under the pointer at that moment.
    QCOMPARE(payload.id, qint64(100));
}

void tst_KvTreeView::levelsAreGatedByTheirFlags_data()
{
    QTest::addColumn<bool>("groups");
    QTest::addColumn<bool>("devices");
    QTest::addColumn<bool>("channels");
    // Serves twice: it picks the item to drag and is also the kind expected in the payload.
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("dragged");

    QTest::newRow("channels only: channel") << false << false << true << 3 << true;
    QTest::newRow("channels only: device") << false << false << true << 2 << false;
    QTest::newRow("channels only: group") << false << false << true << 1 << false;
    QTest::newRow("devices only: device") << false << true << false << 2 << true;
    // A channel whose own level is off must not fall back to dragging its device.
    QTest::newRow("devices only: channel") << false << true << false << 3 << false;
    QTest::newRow("groups only: group") << true << false << false << 1 << true;
    QTest::newRow("nothing enabled: channel") << false << false << false << 3 << false;
}

void tst_KvTreeView::levelsAreGatedByTheirFlags()
{
    QFETCH(bool, groups);
    QFETCH(bool, devices);
    QFETCH(bool, channels);
    QFETCH(int, level);
    QFETCH(bool, dragged);
    m_view->setGroupDragEnabled(groups);
    m_view->setDeviceDragEnabled(devices);
    m_view->setChannelDragEnabled(channels);
    // Uses the second group, so the expected identifiers are 2, 20 and 200 for levels 1 to 3.
    const QModelIndex index = level == 1 ? group(1) : level == 2 ? device(1, 0) : channel(1, 0, 0);

    dragFrom(index, index);

    QCOMPARE(m_view->payloads.size(), dragged ? 1 : 0);
    if (dragged) {
        KvDragPayload payload;
        QVERIFY(KvDragPayload::decode(m_view->payloads.first(), &payload));
        QCOMPARE(payload.kind, level);
        QCOMPARE(payload.id, index.data(KvItemRole::ItemId).toLongLong());
    }
}

// One pixel short of the start distance. The events are written out here because dragFrom moves at
// least the full distance when both ends are the same item.
void tst_KvTreeView::shortMoveStartsNothing()
{
    m_view->setChannelDragEnabled(true);
    QWidget* viewport = m_view->viewport();
    const QPoint start = m_view->visualRect(channel(0, 0, 0)).center();
    const QPoint end = start + QPoint(QApplication::startDragDistance() - 1, 0);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent move(
        QEvent::MouseMove, end, viewport->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, end);

    QVERIFY(m_view->payloads.isEmpty());
}

void tst_KvTreeView::itemWithoutIdentifierIsNotDragged()
{
    m_view->setChannelDragEnabled(true);
    // An invalid value takes the identifier away altogether. That differs from -1, which still
    // makes a payload, as unsavedItemNeverResolves shows.
    m_model->itemFromIndex(channel(0, 0, 0))->setData(QVariant(), KvItemRole::ItemId);
    dragFrom(channel(0, 0, 0), channel(0, 0, 0));
    QVERIFY(m_view->payloads.isEmpty());
}

void tst_KvTreeView::dropResolvesLiveItemOnly()
{
    auto* camera = new QObject;
    // Kind 3 is a channel, and 101 is the second camera of the first device.
    m_lookup.items.insert({ 3, 101 }, camera);
    m_view->setChannelDragEnabled(true);
    dragFrom(channel(0, 0, 1), channel(0, 0, 1));
    // Rebuilt from the recorded bytes alone, as the recorder keeps nothing else of the drag. The
    // item must be found through the source tree.
    QMimeData data;
    data.setData(KvDragPayload::mimeType(), m_view->payloads.value(0));

    KvDragPayload payload;
    QVERIFY(KvDragPayload::fromMimeData(&data, m_view.get(), &payload));
    QCOMPARE(payload.item(), camera);

    // The channel went away while the drag ran (device removed meanwhile).
    delete camera;
    // The payload is well formed and from the right tree, so it is still accepted. Only item()
    // tells that the object is gone, which is why a drop target has to check it separately.
    QVERIFY(KvDragPayload::fromMimeData(&data, m_view.get(), &payload));
    QCOMPARE(payload.item(), nullptr);
}

void tst_KvTreeView::dropResolvesInTheModelOfTheSourceTree()
{
    // Two trees that number their items each on their own (the group tree and the local
    // playback tree): channel 7 is a different camera in each.
    QWidget page;
    KvTreeView remote(&page);
    KvTreeView local(&page);
    remote.setChannelDragEnabled(true);
    local.setChannelDragEnabled(true);
    remote.setModel(makeChannelTree(7, &remote));
    local.setModel(makeChannelTree(7, &local));
    QObject remoteCamera;
    QObject localCamera;
    ItemLookup remoteItems;
    ItemLookup localItems;
    remoteItems.items.insert({ KvDragPayload::Channel, 7 }, &remoteCamera);
    localItems.items.insert({ KvDragPayload::Channel, 7 }, &localCamera);
    KvDragItemLookup::install(remote.model(), &remoteItems);
    KvDragItemLookup::install(local.model(), &localItems);

    const struct
    {
        KvTreeView* view;
        QObject* camera;
    } trees[] = { { &remote, &remoteCamera }, { &local, &localCamera } };
    for (const auto& tree : trees) {
        // dragDataFor hands its result over to the caller, here held by a unique_ptr. Calling it
        // directly avoids mouse events, so these trees need not be shown.
        std::unique_ptr<QMimeData> data(tree.view->dragDataFor(firstChannel(tree.view->model())));
        QVERIFY(data);
        KvDragPayload payload;
        QVERIFY(KvDragPayload::fromMimeData(data.get(), tree.view, &payload));
        QCOMPARE(payload.id, qint64(7));
        // Both payloads carry the same kind and number, so only the source tree's model can tell
        // the two cameras apart.
        QCOMPARE(payload.item(), tree.camera);

        // The same bytes without the in-process extra still resolve in the source tree.
        QMimeData plain;
        plain.setData(KvDragPayload::mimeType(), data->data(KvDragPayload::mimeType()));
        QVERIFY(KvDragPayload::fromMimeData(&plain, tree.view, &payload));
        QCOMPARE(payload.item(), tree.camera);
    }

    // A tree whose model has no lookup resolves nothing, whatever the others have.
    KvDragItemLookup::install(local.model(), nullptr);
    std::unique_ptr<QMimeData> data(local.dragDataFor(firstChannel(local.model())));
    KvDragPayload payload;
    QVERIFY(KvDragPayload::fromMimeData(data.get(), &local, &payload));
    QCOMPARE(payload.item(), nullptr);
}

void tst_KvTreeView::dropAfterTheTreeChangedModelResolvesNothing()
{
    m_view->setChannelDragEnabled(true);
    QObject camera;
    m_lookup.items.insert({ KvDragPayload::Channel, 101 }, &camera);
    // Made while the first model is set and kept through all the model changes below, as a
    // long-running drag would be.
    std::unique_ptr<QMimeData> data(m_view->dragDataFor(channel(0, 0, 1)));
    QVERIFY(data);
    KvDragPayload payload;
    QVERIFY(KvDragPayload::fromMimeData(data.get(), m_view.get(), &payload));
    QCOMPARE(payload.item(), &camera);

    // The tree was given other items while the drag ran: 101 now numbers something else, if
    // anything, and the drag's item is not among what the tree shows.
    QStandardItemModel* reloaded = makeChannelTree(101, m_view.get());
    ItemLookup reloadedItems;
    QObject otherCamera;
    reloadedItems.items.insert({ KvDragPayload::Channel, 101 }, &otherCamera);
    KvDragItemLookup::install(reloaded, &reloadedItems);
    m_view->setModel(reloaded);
    QVERIFY(KvDragPayload::fromMimeData(data.get(), m_view.get(), &payload));
    // The new model does have an object under channel 101, but the payload came from the old
    // model, so returning that object would drop the wrong camera.
    QCOMPARE(payload.item(), nullptr);

    // Nor does anything resolve once the drag's model is gone.
    m_view->setModel(m_model);
    delete reloaded;
    QVERIFY(KvDragPayload::fromMimeData(data.get(), m_view.get(), &payload));
    // Back on its own model the same payload resolves again, so the refusal depends on which model
    // the tree shows at the time and does not spoil the payload.
    QCOMPARE(payload.item(), &camera);
    QStandardItemModel* gone = m_model;
    delete m_model;
    // Keeps cleanup and the index helpers from working with a deleted model.
    m_model = nullptr;
    QVERIFY(KvDragPayload::fromMimeData(data.get(), m_view.get(), &payload));
    QCOMPARE(payload.item(), nullptr);
    KvDragItemLookup::install(gone, nullptr);
}

void tst_KvTreeView::unsavedItemNeverResolves()
{
    // Items not saved yet all carry -1; none of them is the one that was dragged.
    m_view->setChannelDragEnabled(true);
    QObject unsaved;
    // An entry is placed under -1 on purpose: the null result below then comes from the number
    // being refused, not from an empty lookup.
    m_lookup.items.insert({ KvDragPayload::Channel, -1 }, &unsaved);
    m_model->itemFromIndex(channel(0, 0, 2))->setData(qint64(-1), KvItemRole::ItemId);
    std::unique_ptr<QMimeData> data(m_view->dragDataFor(channel(0, 0, 2)));
    QVERIFY(data);
    KvDragPayload payload;
    QVERIFY(KvDragPayload::fromMimeData(data.get(), m_view.get(), &payload));
    // The drag itself is allowed and the number survives the trip; only resolving it fails.
    QCOMPARE(payload.id, qint64(-1));
    QCOMPARE(payload.item(), nullptr);
}

void tst_KvTreeView::dropRefusesForeignOrMalformedPayloads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fromTree");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("channel from the tree") << payloadBytes(3, 100) << true << true;
    // Well-formed bytes, but a drag from another application has no source object in this one, so
    // they are refused for their origin.
    QTest::newRow("from another process") << payloadBytes(3, 100) << false << false;
    QTest::newRow("unknown kind") << payloadBytes(7, 100) << true << false;
    QTest::newRow("kind 0") << payloadBytes(0, 100) << true << false;
    // Eight of the twelve bytes remain, which cuts the identifier in half. The next row has
    // sixteen, so the length must match exactly and not merely suffice.
    QTest::newRow("truncated") << payloadBytes(3, 100).left(8) << true << false;
    QTest::newRow("trailing bytes") << payloadBytes(3, 100) + QByteArray(4, '\0') << true << false;
}

void tst_KvTreeView::dropRefusesForeignOrMalformedPayloads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fromTree);
    QFETCH(bool, accepted);
    QObject camera;
    m_lookup.items.insert({ 3, 100 }, &camera);
    QMimeData data;
    data.setData(KvDragPayload::mimeType(), bytes);
    QWidget stranger;

    KvDragPayload payload;
    const QObject* source = fromTree ? static_cast<QObject*>(m_view.get()) : nullptr;
    QCOMPARE(KvDragPayload::fromMimeData(&data, source, &payload), accepted);
    // Having some source object is not enough either: a plain widget in the same process is
    // refused like no source at all.
    if (!fromTree)
        QVERIFY(!KvDragPayload::fromMimeData(&data, &stranger, &payload));
}

void tst_KvTreeView::dropIsTakenFromChannelTreesOnly_data()
{
    // A name rather than a pointer, because the widgets exist only once the test slot itself runs.
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("accepted");

    // The payload is started only by channel trees (the remote and the local playback page's);
    // the live-view tree and the checkable playback tree drag formats of their own.
    QTest::newRow("channel tree") << "tree" << true;
    QTest::newRow("channel tree of a derived kind") << "derived tree" << true;
    QTest::newRow("another process") << "none" << false;
    QTest::newRow("plain tree view on the same model") << "plain view" << false;
    QTest::newRow("tree widget") << "tree widget" << false;
    QTest::newRow("other widget") << "widget" << false;
}

void tst_KvTreeView::dropIsTakenFromChannelTreesOnly()
{
    QFETCH(QString, source);
    QFETCH(bool, accepted);
    QWidget page;
    KvTreeView tree(&page);
    // The model is shared with m_view and has the lookup from init, so this second tree resolves
    // the same items without an install of its own.
    tree.setModel(m_model);
    QTreeView plainView(&page);
    // On the same model as the accepted trees, so the refusal can only come from the kind of view.
    plainView.setModel(m_model);
    QTreeWidget treeWidget(&page);
    QWidget widget(&page);
    const QMap<QString, QObject*> sources { { QStringLiteral("tree"), &tree },
        { QStringLiteral("derived tree"), m_view.get() }, { QStringLiteral("none"), nullptr },
        { QStringLiteral("plain view"), &plainView }, { QStringLiteral("tree widget"), &treeWidget },
        { QStringLiteral("widget"), &widget } };
    // A misspelt row name would otherwise yield a null source and pass as a refusal.
    QVERIFY(sources.contains(source));

    QObject camera;
    m_lookup.items.insert({ KvDragPayload::Channel, 101 }, &camera);
    QMimeData data;
    data.setData(KvDragPayload::mimeType(), payloadBytes(KvDragPayload::Channel, 101));
    KvDragPayload payload;
    QCOMPARE(KvDragPayload::fromMimeData(&data, sources.value(source), &payload), accepted);
    if (accepted)
        QCOMPARE(payload.item(), &camera);
}

void tst_KvTreeView::groupMenuExpandsAndCollapsesWithDevices()
{
    m_view->collapseAll();
    // expandGroup and collapseGroup take no argument and work on the current item, so the second
    // group has to be made current first.
    m_view->setCurrentIndex(group(1));

    m_view->expandGroup();
    QVERIFY(m_view->isExpanded(group(1)));
    QVERIFY(m_view->isExpanded(device(1, 0)));
    // Device 21 has no channels, yet it is marked as expanded along with its sibling.
    QVERIFY(m_view->isExpanded(device(1, 1)));
    QVERIFY(!m_view->isExpanded(group(0)));

    m_view->collapseGroup();
    QVERIFY(!m_view->isExpanded(group(1)));
    // A tree view remembers the state of rows under a closed parent, so this shows that the
    // devices were collapsed too and not merely hidden.
    QVERIFY(!m_view->isExpanded(device(1, 0)));
}

void tst_KvTreeView::groupMenuChecksTheCurrentState()
{
    m_view->collapseAll();
    // Opens the first group but leaves its device closed, the state the menu is expected to
    // reflect.
    m_view->expand(group(0));
    QStringList checked;
    // Queued before the menu opens, since sending the context menu event below does not return
    // until the menu is closed. The lambda runs inside the menu's event loop, notes the checked
    // actions and closes it.
    QTimer::singleShot(0, this, [&checked] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* action : menu->actions()) {
            if (action->isChecked())
                checked << action->text();
        }
        menu->close();
    });
    const QPoint at = m_view->visualRect(group(0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(m_view->viewport(), &event);

    // Comparing the whole list also makes sure that no second action is checked.
    QCOMPARE(checked, QStringList { KVLanguage::text(1617) });
}

QTEST_MAIN(tst_KvTreeView)
#include "tst_kvtreeview.moc"
