#include "dialoganswerer.h"
#include "olderpagesfixture.h"
#include "pagefixture.h"

#include "devices/kvupgradelist.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/avdpage.h"
#include "remoteconfig/nvrpages/imagecontrol.h"
#include "remoteconfig/nvrpages/ipcamera.h"
#include "remoteconfig/pages/generalpage.h"
#include "remoteconfig/pages/infopage.h"
#include "remoteconfig/pages/userspage.h"
#include "remoteconfig/remoteconfigpages.h"
#include "widgets/dialog_titlebar.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <cstring>

using namespace RemoteConfigTest;
using namespace OlderPagesTest;

// A page whose load failed holds no record of the recorder: Apply and Apply all must send
// nothing of it and say so, and the next load that succeeds gives the page the served records
// back, bytes it does not show included.
class tst_FailedLoads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void failedLoadSendsNothing_data();
    void failedLoadSendsNothing();
    void failedQueryKeepsTheLastGoodRecords_data();
    void failedQueryKeepsTheLastGoodRecords();

private:
    std::unique_ptr<Model_ServiceLocator> m_locator;
    KVUser* m_user = nullptr;
    std::unique_ptr<KVDevice> m_device;
};

namespace {

const QString Recorder = QStringLiteral("dvr");

// One record of the recorder: item -1 is the header.
struct Served
{
    int paramId;
    int item;
};

// What the recorder holds for the page, with the bytes the page does not show set to a pattern
// the defaults do not have.
void seedRecords(KVAdapterHandle handle, int paramId, int items, int headerSize)
{
    if (items == 0) {
        // What the recorder answers now, defaults included.
        QByteArray header(headerSize, '\0');
        std::memcpy(header.data(), &headerSize, 4);
        QCOMPARE(ParamRequests::query(handle, paramId, nullptr, header.data(), headerSize, nullptr, 0, 0), 0);
        switch (paramId) {
        case 511: // network: the second switch and the reserved tail
            header[252] = 1;
            for (int i = 256; i < header.size(); ++i)
                header[i] = char(0x30 + i % 7);
            break;
        case 548: // RTSP: the check flag
            header[80] = char(0x5A);
            break;
        case 563: // cloud: the unused bytes before the fields
            for (int i = 4; i < 388; ++i)
                header[i] = char(0x40 + i % 13);
            break;
        default:
            break;
        }
        QCOMPARE(ParamRequests::set(handle, paramId, header.constData(), nullptr, 0), 0);
        return;
    }
    // Per-channel records as the recorder holds them: a zeroed one differs from each.
    QCOMPARE(setItems(handle, paramId, QByteArray(), storedItems(Recorder, paramId, items)), 0);
}

QList<QByteArray> held(const QList<Served>& records)
{
    QList<QByteArray> result;
    for (const Served& record : records)
        result.append(KVAdapterControl::storedParameter(Recorder, record.paramId, record.item));
    return result;
}

} // namespace

void tst_FailedLoads::initTestCase()
{
    m_locator = setUpClient();
    m_user = signInSuperUser();
    installRemoteConfigPages();
}

void tst_FailedLoads::cleanupTestCase()
{
    for (int index = 0; index < RemoteConfigPageCount; ++index)
        RemoteSetWidget::setPageFactory(index, nullptr);
    KVUpgradeList::setProvider({});
    signOutAndRelease(m_user, m_locator);
}

void tst_FailedLoads::init()
{
    loadFleet();
    // Alarm inputs, RTSP and the cloud's long form are offered.
    KVAdapterControl::setDeviceInfoByte(Recorder, 168, 4);
    KVAdapterControl::setDeviceInfoByte(Recorder, 228, 0x02);
    KVAdapterControl::setDeviceInfoByte(Recorder, 229, 0x80);
    KVAdapterControl::setDeviceInfoByte(Recorder, 230, 0x06);
}

void tst_FailedLoads::cleanup()
{
    if (m_device)
        m_device->closeConnection(true);
    m_device.reset();
}

void tst_FailedLoads::failedLoadSendsNothing_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("paramId");
    QTest::addColumn<int>("items"); // 0: a header record only
    QTest::addColumn<int>("headerSize");
    QTest::newRow("alarm inputs") << int(Alarm) << 518 << 4 << 0;
    QTest::newRow("network") << int(Network) << 511 << 0 << 272;
    QTest::newRow("rtsp") << int(RTSP) << 548 << 0 << 84;
    QTest::newRow("cloud") << int(Cloud) << 563 << 0 << 464;
}

void tst_FailedLoads::failedLoadSendsNothing()
{
    QFETCH(int, index);
    QFETCH(int, paramId);
    QFETCH(int, items);
    QFETCH(int, headerSize);
    m_device = connectDevice(Recorder);
    QVERIFY(m_device);
    seedRecords(m_device->handle(), paramId, items, headerSize);
    QList<Served> records;
    if (items == 0)
        records.append({ paramId, -1 });
    for (int n = 0; n < items; ++n)
        records.append({ paramId, n });
    const QList<QByteArray> served = held(records);

    DialogAnswerer answerer(false);
    auto dialog = std::make_unique<RemoteConfigDialogBase>(m_device.get());
    QVERIFY(dialog->isUsable());
    RemoteSetWidget* frame = dialog->body();
    frame->setConfirmInterval(5);
    QPushButton* button = frame->pageButton(index);
    QVERIFY(button && !button->isHidden());
    button->click();
    ParamDlg* page = frame->page(index);
    QVERIFY(page);
    QCOMPARE(frame->shownPageIndex(), index);
    QVERIFY(!frame->isLoadPending(index));

    // The operator changes the page, then its Refresh is refused.
    QCoreApplication::postEvent(page, new ParamTracking::ParamChangedEvent);
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    KVAdapterControl::failNextCall(QStringLiteral("QKVAdapterQueryParamEx"));
    frame->refreshButton()->click();
    QVERIFY(frame->isLoadPending(index));
    const QString notApplied = KVLanguage::text(9793).arg(page->title());

    // Changed again after the refused load: the page is dirty, its records not the recorder's.
    QCoreApplication::postEvent(page, new ParamTracking::ParamChangedEvent);
    QTRY_VERIFY(paramTrackingState().isDirty(index));
    KVAdapterControl::clearCalls();
    QVERIFY(frame->applyButton()->isEnabled());
    frame->applyButton()->click();
    QVERIFY(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).isEmpty());
    QCOMPARE(frame->statusLabel()->text(), notApplied);
    QVERIFY(paramTrackingState().isDirty(index));

    QVERIFY(frame->applyAllButton()->isEnabled());
    frame->applyAllButton()->click();
    QVERIFY(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).isEmpty());
    QTRY_VERIFY(frame->statusLabel()->text().endsWith(notApplied));
    QVERIFY(paramTrackingState().isDirty(index));
    QCOMPARE(held(records), served);

    // A load that succeeds: Apply sends the served bytes as they came.
    frame->refreshButton()->click();
    QVERIFY(!frame->isLoadPending(index));
    QCoreApplication::postEvent(page, new ParamTracking::ParamChangedEvent);
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    KVAdapterControl::forgetStoredSettings(); // what is sent, not what was held, is compared
    KVAdapterControl::clearCalls();
    frame->applyButton()->click();
    QList<int> sent;
    for (const KVAdapterControl::Call& call : KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")))
        sent.append(int(call.arguments.value(0)));
    QVERIFY(sent.contains(paramId));
    QCOMPARE(held(records), served);

    frame->stopPreview();
    dialog->titleBar()->closeRequest();
}

namespace {

// The texts a table shows, row by row.
QByteArray shownBy(const QTableWidget* table)
{
    QByteArray shown;
    if (!table)
        return shown;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* item = table->item(row, column);
            shown += (item ? item->text() : QStringLiteral("-")).toUtf8() + '|';
        }
        shown += '\n';
    }
    return shown;
}

// The records a page holds now, joined, with what its lists and tables show.
QByteArray heldBy(ParamDlg* page)
{
    if (auto* users = qobject_cast<UsersPage*>(page)) {
        QByteArray joined;
        for (const SoleUserInfo& record : users->records())
            joined += QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
        for (int row = 0; row < users->userList()->count(); ++row)
            joined += users->userList()->item(row)->text().toUtf8() + '|';
        return joined + shownBy(users->table());
    }
    if (auto* cameras = qobject_cast<class IPCamera*>(page))
        return cameras->records().join() + shownBy(cameras->table());
    if (auto* diagnosis = qobject_cast<AVDPage*>(page))
        return diagnosis->records().join();
    if (auto* date = qobject_cast<GeneralPage*>(page))
        return date->record();
    if (auto* information = qobject_cast<InFoPage*>(page))
        return information->record();
    if (auto* image = qobject_cast<class ImageControl*>(page)) {
        QByteArray joined;
        for (int channel = 0; channel < 32; ++channel)
            joined += image->record(channel);
        return joined;
    }
    return QByteArray();
}

} // namespace

void tst_FailedLoads::failedQueryKeepsTheLastGoodRecords_data()
{
    QTest::addColumn<QString>("recorder");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("query");
    const QString sync = QStringLiteral("QKVAdapterQueryParamEx");
    const QString async = QStringLiteral("QKVAdapterQueryParam");
    QTest::newRow("video diagnosis") << "analytics" << int(AVD) << sync;
    QTest::newRow("date and time") << Recorder << int(General) << sync;
    QTest::newRow("device information") << Recorder << int(InFo) << async;
    QTest::newRow("camera image, one record") << "newer" << int(ImageControl) << async;
    QTest::newRow("camera image, per channel") << "nvr" << int(ImageControl) << sync;
    QTest::newRow("users, table") << Recorder << int(Users) << async;
    QTest::newRow("users, list") << "nvr" << int(Users) << async;
    QTest::newRow("ip cameras") << "nvr" << int(IPCamera) << async;
}

// A Refresh refused after a good load: the page keeps the records of that load, not zeros.
void tst_FailedLoads::failedQueryKeepsTheLastGoodRecords()
{
    QFETCH(QString, recorder);
    QFETCH(int, index);
    QFETCH(QString, query);
    m_device = connectDevice(recorder);
    QVERIFY(m_device);
    if (m_device->deviceType == 3) {
        // The camera image page opens once a channel with the image right is online.
        QTRY_VERIFY(m_device->statusEntryCount() > 0 && m_device->statusEntry(0)
            && m_device->statusEntry(0)->connectionState == 2
            && (m_device->statusEntry(0)->capabilities & (quint32(1) << 11)));
    }
    DialogAnswerer answerer(false);
    auto dialog = std::make_unique<RemoteConfigDialogBase>(m_device.get());
    QVERIFY(dialog->isUsable());
    RemoteSetWidget* frame = dialog->body();
    QPushButton* button = frame->pageButton(index);
    QVERIFY(button && !button->isHidden());
    button->click();
    ParamDlg* page = frame->page(index);
    QVERIFY(page);
    QVERIFY(!frame->isLoadPending(index));
    QVERIFY(page->isEnabled());
    const QByteArray good = heldBy(page);
    QVERIFY(!good.isEmpty());
    QVERIFY(good.count('\0') < good.size()); // not a zeroed buffer

    KVAdapterControl::failNextCall(query);
    frame->refreshButton()->click();
    QVERIFY(frame->isLoadPending(index));
    QVERIFY(!page->isEnabled());
    QCOMPARE(heldBy(page), good);

    frame->stopPreview();
    dialog->titleBar()->closeRequest();
}

QTEST_MAIN(tst_FailedLoads)
#include "tst_failedloads.moc"
