/*
 * Checks, byte by byte, what the alarm input, video diagnosis and device exception pages send back
 * to a simulated recorder. A typical test sets edition flags and device information, seeds records
 * through a login of its own, opens the page in the real dialog, works its widgets, calls
 * saveParams() and compares the stored record with the expected one. The fleet is loaded again
 * before each test row. The edition flags live in the shared application settings, so init() and
 * cleanup() both clear them, and cleanup() also closes the dialog and the connection.
 */
#include "olderpagesfixture.h"
#include "pagefixture.h"

#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/dragpushbutton.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/nvrpages/alarmpage.h"
#include "remoteconfig/nvrpages/alarmrecords.h"
#include "remoteconfig/nvrpages/avdpage.h"
#include "remoteconfig/nvrpages/eventspage.h"
#include "widgets/kvcombobox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

using namespace RemoteConfigTest;
using namespace OlderPagesTest;

namespace {

// The recorders of these tests: an older one, a newer one with a status table, a newer one
// without, and a 16-channel analytics recorder (reached under the fixture's fourth address).
const QByteArray AlarmFleet = R"({"recorders": [
  {"id": "dvr", "profile": "older", "channels": 4, "address": "10.5.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]},
  {"id": "nvr", "profile": "nvr", "channels": 4, "address": "10.5.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}]},
  {"id": "newer", "profile": "newer", "channels": 4, "address": "10.5.0.3", "port": 9000,
   "accounts": [{"user": "admin", "password": "New-pass1", "rights": "all"}]},
  {"id": "big", "profile": "analytics", "channels": 16, "address": "10.5.0.4", "port": 9000,
   "accounts": [{"user": "admin", "password": "Big-pass1", "rights": "all"}]}
]})";

// Counts the change events posted to a page.
class ChangeCounter : public QObject
{
public:
    // Runs on for the life of the counter. The tests note it before an action and compare the
    // difference, so earlier notices do not matter.
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Change notices are posted, not sent, so a test has to deliver them with
        // sendPostedEvents() before it reads the count.
        if (event->type() == ParamTracking::ParamChangedEventType)
            ++count;
        // The base class answers false, so the page still receives the event that was counted.
        return QObject::eventFilter(watched, event);
    }
};

// Selecting an entry from code does not emit activated, the signal QComboBox has for a user's
// choice. It is emitted here by hand, also when the entry was the current one.
void choose(QComboBox* list, int index)
{
    list->setCurrentIndex(index);
    Q_EMIT list->activated(index);
}

// Both flags are written at each call, so a flag set by an earlier call does not linger. Tests
// call this before they open the page.
void setEditions(bool galvo, bool zemro)
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->isGalvo = galvo;
    settings->isZemro = zemro;
}

// Gives 0 for an offset past the end, where QByteArray::at() would not be allowed. Going through
// quint8 keeps bytes from 0x80 up positive in comparisons: 0xFF reads as 255, not -1.
quint8 byteOf(const QByteArray& record, int offset)
{
    return offset < record.size() ? quint8(record.at(offset)) : 0;
}

// The item is the input for 518, the channel for 567, and one of the records 0 to 2 for 517.
QByteArray stored(const QString& id, int paramId, int item)
{
    return KVAdapterControl::storedParameter(id, paramId, item);
}

// A click of the operator on a check box or a checkable group's box.
void flipAsTheOperator(QWidget* widget)
{
    if (auto* box = qobject_cast<QAbstractButton*>(widget)) {
        // click() changes the state and emits clicked by itself, as a real click does.
        box->click();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        // QGroupBox is no button and has no click(), so the state is turned over first and clicked
        // is then emitted with the new state. Without the signal a page could not tell this from a
        // value set by code.
        const bool on = !group->isChecked();
        group->setChecked(on);
        Q_EMIT group->clicked(on);
    }
}

} // namespace

// Alarm inputs (518), video diagnosis (567) and device exceptions (517) against the simulated
// recorders.
class tst_AlarmPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase() and cleanupTestCase() once, and init() and cleanup() around
    // each row of each test. A slot whose name ends in _data supplies the rows of the test with
    // the same name before it.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void editionValueMapping_data();
    void editionValueMapping();
    void standInKeepsWhatIsSetAndRefusesWrongRecords();

    void alarmListsFollowEdition_data();
    void alarmListsFollowEdition();
    void alarmSingleOutputWritesBothBytes_data();
    void alarmSingleOutputWritesBothBytes();
    void alarmOutputCellsStayInsideTheRecord_data();
    void alarmOutputCellsStayInsideTheRecord();
    void alarmSwitchWritesShownInputBackAndKeepsSource();
    void alarmCopyKeepsTargetChannelsAndPostsPerTarget();
    void alarmChannelBoxesFollowRecordBox();

    void diagnosisListDividedByDivisor();
    void diagnosisHiddenTypesKeepTheirBits();
    void diagnosisOutputs_data();
    void diagnosisOutputs();
    void diagnosisCopyKeepsTargetRecordingChannels();
    void diagnosisSensitivityGoesBackUntilMoved_data();
    void diagnosisSensitivityGoesBackUntilMoved();

    void eventsFirstEntryEditsLastRecord();
    void eventsValueFollowsEdition_data();
    void eventsValueFollowsEdition();
    void eventsOutputs_data();
    void eventsOutputs();
    void eventsPlainRecorderHidesOutputs();

    void untouchedValuesGoBackAsServed_data();
    void untouchedValuesGoBackAsServed();
    void switchesSendWhatTheOperatorClicked_data();
    void switchesSendWhatTheOperatorClicked();

private:
    // The device and dialog stay in m_open until cleanup(), so the page may be used to the end of
    // the test. The result is null when the login fails, the page has no button, or the page is of
    // another class.
    template <class Page> Page* openPage(const QString& id, int index)
    {
        return m_open.open<Page>(id, index);
    }
    void seed(const QString& id, int paramId, int count, const std::function<void(QList<QByteArray>&)>& edit);

    // Made by initTestCase() and shared by all tests; releasePageClient() resets it at the end,
    // before the library is released.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Holds at most one open dialog. A test that seeds does so before opening, on a separate
    // connection.
    OpenDialog m_open;
};

void tst_AlarmPages::initTestCase()
{
    m_locator = setUpClient();
    AlarmPage::install();
    AVDPage::install();
    EventsPage::install();
}

// releasePageClient() takes back the factory of one page only, so the other two are cleared here.
// It comes last because it also releases the services and the library.
void tst_AlarmPages::cleanupTestCase()
{
    RemoteSetWidget::setPageFactory(Alarm, nullptr);
    RemoteSetWidget::setPageFactory(AVD, nullptr);
    releasePageClient(Events, m_locator);
}

// The stored settings are dropped before the fleet is loaded, because the rows change records and
// device information bytes and the next row must not start from them.
void tst_AlarmPages::init()
{
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(AlarmFleet, &error), qPrintable(error));
    setEditions(false, false);
}

// Qt Test runs this after a failed check too, which leaves the test function early. That is why
// closing the dialog is done here and not at the end of each test.
void tst_AlarmPages::cleanup()
{
    m_open.close();
    setEditions(false, false);
}

// Changes records the way another client would: log in, read the count records now held, let edit
// change the list in place, send the whole list back and log out. The records not touched by edit
// go back as they were read.
void tst_AlarmPages::seed(
    const QString& id, int paramId, int count, const std::function<void(QList<QByteArray>&)>& edit)
{
    auto device = connectDevice(id);
    QVERIFY(device);
    // The count has to suit the recorder: one record per input or channel for 518 and 567, such as
    // 4 or 16, and three for 517.
    QList<QByteArray> items = storedItems(id, paramId, count);
    edit(items);
    // The empty header is passed on as null, and 0 means the recorder took the records.
    QCOMPARE(setItems(device->handle(), paramId, QByteArray(), items), 0);
    device->closeConnection(true);
}

// The rows show that the two mappings differ. Galvo shifts alarm and event values alike for kinds
// 0 and 4 and leaves kind 3 plain. Zemro shifts the alarm values for kinds 3 and 4 but not the
// event values.
void tst_AlarmPages::editionValueMapping_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("galvo");
    QTest::addColumn<bool>("zemro");
    QTest::addColumn<bool>("alarmShifted");
    QTest::addColumn<bool>("eventShifted");
    QTest::newRow("Galvo, kind 0") << 0 << true << false << true << true;
    QTest::newRow("Galvo, kind 3") << 3 << true << false << false << false;
    QTest::newRow("Galvo, kind 4") << 4 << true << false << true << true;
    QTest::newRow("Zemro, kind 3") << 3 << false << true << true << false;
    QTest::newRow("Zemro, kind 4") << 4 << false << true << true << false;
    QTest::newRow("no flag, kind 0") << 0 << false << false << false << false;
}

void tst_AlarmPages::editionValueMapping()
{
    QFETCH(int, kind);
    QFETCH(bool, galvo);
    QFETCH(bool, zemro);
    QFETCH(bool, alarmShifted);
    QFETCH(bool, eventShifted);
    QCOMPARE(EditionRules::alarmValues(kind, galvo, zemro), alarmShifted);
    QCOMPARE(EditionRules::eventValues(kind, galvo), eventShifted);
    // The stored values behind entries 0 to 3 when shifted. Entry 2 is stored as 5 then, and as 2
    // in the plain mapping.
    const QList<int> shifted { 0, 4, 5, 6 };
    for (int entry = 0; entry < 4; ++entry) {
        // The 9 is the value the record held before. A valid entry ignores it, and the loop also
        // checks that the stored value leads back to the same entry.
        const int value = EditionRules::storedValue(entry, alarmShifted, 9);
        QCOMPARE(value, alarmShifted ? shifted.at(entry) : entry);
        QCOMPARE(EditionRules::shownEntry(value, alarmShifted, 4), entry);
    }
    // A value the list cannot show leaves it blank, and blank stores the value as it came.
    QCOMPARE(EditionRules::shownEntry(9, alarmShifted, 4), -1);
    // Trace for the blank list: 9 is shown as -1, and -1 with the old value 9 gives 9 again, so an
    // unknown value survives a save.
    QCOMPARE(EditionRules::storedValue(-1, alarmShifted, 9), 9);
}

// Checks the simulated recorder itself, since the page tests read their results from it: it must
// hand out well-formed records, refuse wrong ones and keep a good one to its last byte.
void tst_AlarmPages::standInKeepsWhatIsSetAndRefusesWrongRecords()
{
    auto device = connectDevice(QStringLiteral("nvr"));
    QVERIFY(device);
    const KVAdapterHandle handle = device->handle();
    // A parameter, the bytes of one record, and how many records this 4-channel recorder has of
    // it.
    struct Id
    {
        int id;
        int size;
        int count;
    };
    for (const Id& id : { Id { 518, 40, 4 }, Id { 567, 40, 4 }, Id { 517, 32, 3 } }) {
        // There is room for 32 records and each byte is 0x55, so a write behind the 3 or 4 records
        // asked for would show.
        QByteArray buffer(id.size * 32, '\x55');
        const ParamSelector all { 8, 0xFFFFFFFFu };
        // The exceptions belong to the device and not to a channel, so 517 is queried without a
        // selector.
        QCOMPARE(ParamRequests::query(handle, id.id, id.id == 517 ? nullptr : &all, nullptr, 0, buffer.data(),
                     id.size, id.count),
            0);
        QList<QByteArray> items;
        for (int n = 0; n < id.count; ++n) {
            items.append(buffer.mid(n * id.size, id.size));
            // Each record opens with its own length as a 32-bit word: 40 for 518 and 567, 32 for
            // 517.
            QCOMPARE(u32At(items.last(), 0), quint32(id.size));
        }
        // Nothing past the records asked for is written.
        QCOMPARE(buffer.at(id.size * id.count), '\x55');
        QList<QByteArray> wrongSize = items;
        // The second record now claims 44 bytes instead of 40, or 36 instead of 32. One wrong
        // length makes the recorder refuse the whole set with 1.
        putU32(wrongSize[1], 0, quint32(id.size + 4));
        QCOMPARE(setItems(handle, id.id, QByteArray(), wrongSize), 1);
        // One record above the recorder's count, so five where four are held, is refused as well.
        QList<QByteArray> tooMany = items;
        tooMany.append(items.first());
        QCOMPARE(setItems(handle, id.id, QByteArray(), tooMany), 1);
        // Marking the last byte shows that the record is kept over its full length. The change
        // comes after the refused sets, which worked on copies of the served records.
        items[1][id.size - 1] = char(0x7E);
        QCOMPARE(setItems(handle, id.id, QByteArray(), items), 0);
        QCOMPARE(stored(QStringLiteral("nvr"), id.id, 1), items[1]);
    }
    // The exceptions go as exactly three records.
    QList<QByteArray> two { stored(QStringLiteral("nvr"), 517, 0), stored(QStringLiteral("nvr"), 517, 1) };
    QCOMPARE(setItems(handle, 517, QByteArray(), two), 1);
    device->closeConnection(true);
}

// The layout and the values follow separate conditions. Galvo changes both on kind 0, but only the
// values on kind 4, and Zemro on kind 3 changes only the values.
void tst_AlarmPages::alarmListsFollowEdition_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("galvo");
    QTest::addColumn<bool>("zemro");
    QTest::addColumn<bool>("layout");
    QTest::addColumn<bool>("shifted");
    QTest::newRow("kind 0, Galvo") << QStringLiteral("dvr") << true << false << true << true;
    QTest::newRow("kind 0, no flag") << QStringLiteral("dvr") << false << false << false << false;
    QTest::newRow("kind 3, Galvo") << QStringLiteral("nvr") << true << false << false << false;
    QTest::newRow("kind 3, Zemro") << QStringLiteral("nvr") << false << true << false << true;
    QTest::newRow("kind 4, Galvo") << QStringLiteral("newer") << true << false << false << true;
}

void tst_AlarmPages::alarmListsFollowEdition()
{
    QFETCH(QString, id);
    QFETCH(bool, galvo);
    QFETCH(bool, zemro);
    QFETCH(bool, layout);
    QFETCH(bool, shifted);
    // The flags are set before the page is opened, because its lists are checked as they stand
    // after opening.
    setEditions(galvo, zemro);
    // Byte 10 is the value behind the delay list. A 6 is entry 3 when shifted and has no entry in
    // the plain list. Byte 19 gets 3, which is neither 0 nor 1, so a value rewritten from a switch
    // would show.
    seed(id, 518, 4, [](QList<QByteArray>& items) {
        items[0][10] = 6;
        items[0][19] = 3;
    });
    auto* page = openPage<AlarmPage>(id, Alarm);
    QVERIFY(page);
    QCOMPARE(page->layoutCondition(), layout);
    QCOMPARE(page->valueCondition(), shifted);
    // The list shows the entries whose values it stores.
    QCOMPARE(page->delayList()->itemText(1), KVLanguage::text(shifted ? 1501 : 1500));
    // A 6 the plain list lacks shows nothing.
    QCOMPARE(page->delayList()->currentIndex(), shifted ? 3 : -1);
    // The special list and switch 1464 take turns: one is hidden exactly when the other is shown.
    // The linkage list has a fifth entry in the same layout as the special list.
    QCOMPARE(page->specialList()->isHidden(), !layout);
    QCOMPARE(page->switch1464()->isHidden(), layout);
    QCOMPARE(page->linkageList()->count(), layout ? 5 : 4);
    if (layout)
        QCOMPARE(page->grid()->itemAtPosition(5, 1)->widget(), page->specialList());
    // Entry 2 is stored as 5 when shifted and as 2 when plain, which proves that the save used the
    // same mapping as the display.
    choose(page->delayList(), 2);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray record = stored(id, 518, 0);
    QCOMPARE(byteOf(record, 10), quint8(shifted ? 5 : 2));
    // Byte 19 goes back as it came, whether a list or a check box read it.
    QCOMPARE(byteOf(record, 19), quint8(3));
}

void tst_AlarmPages::alarmSingleOutputWritesBothBytes_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("readFrom");
    QTest::newRow("kind 3 reads byte 20") << QStringLiteral("nvr") << 20;
    QTest::newRow("kind 0 reads byte 9") << QStringLiteral("dvr") << 9;
}

// With a single output the page shows one check box. It reads its state from one byte, which
// depends on the recorder's kind, but writes the state to both byte 9 and byte 20.
void tst_AlarmPages::alarmSingleOutputWritesBothBytes()
{
    QFETCH(QString, id);
    QFETCH(int, readFrom);
    seed(id, 518, 4, [&](QList<QByteArray>& items) {
        // Both bytes are cleared and only the one expected to be read is set. A checked box
        // therefore proves which byte the page looked at.
        items[0][9] = 0;
        items[0][20] = 0;
        items[0][readFrom] = 1;
    });
    auto* page = openPage<AlarmPage>(id, Alarm);
    QVERIFY(page);
    QVERIFY(!page->outputBox()->isHidden());
    QVERIFY(page->outputCells()->isHidden());
    QVERIFY(page->outputBox()->isChecked());
    page->outputBox()->click();
    QVERIFY(!page->outputBox()->isChecked());
    QCOMPARE(page->saveParams(), 0);
    QByteArray record = stored(id, 518, 0);
    QCOMPARE(byteOf(record, 9), quint8(0));
    QCOMPARE(byteOf(record, 20), quint8(0));
    // The second click is made on the same open page, so saving twice in a row is covered too.
    page->outputBox()->click();
    QCOMPARE(page->saveParams(), 0);
    record = stored(id, 518, 0);
    QCOMPARE(byteOf(record, 9), quint8(1));
    QCOMPARE(byteOf(record, 20), quint8(1));
}

// The record has 16 output bytes, 20 to 35, so a recorder that reports 40 outputs still gets 16
// cells.
void tst_AlarmPages::alarmOutputCellsStayInsideTheRecord_data()
{
    QTest::addColumn<int>("outputs");
    QTest::addColumn<int>("cells");
    QTest::newRow("four outputs") << 4 << 4;
    QTest::newRow("more outputs than the record holds") << 40 << 16;
}

void tst_AlarmPages::alarmOutputCellsStayInsideTheRecord()
{
    QFETCH(int, outputs);
    QFETCH(int, cells);
    // Byte 169 of the device information gives the number of outputs. It is set before the login
    // that opens the page, so the page sees the new count.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("nvr"), 169, quint8(outputs));
    // Bytes 36 to 39 lie right behind the output bytes. They get four different values, so a cell
    // written too far, or a shift by a byte, would be noticed.
    seed(QStringLiteral("nvr"), 518, 4, [](QList<QByteArray>& items) {
        items[0][36] = 1;
        items[0][37] = 2;
        items[0][38] = 0x33;
        items[0][39] = 0x44;
        items[1][20] = 1;
    });
    auto* page = openPage<AlarmPage>(QStringLiteral("nvr"), Alarm);
    QVERIFY(page);
    QCOMPARE(page->outputCount(), cells);
    QCOMPARE(page->outputCells()->cellCount(), cells);
    QVERIFY(page->outputBox()->isHidden());
    // Cell n goes to byte 20 + n. The mask 0b0101 sets bytes 20 and 22, and with 16 cells bit 15
    // also sets byte 35, the last one of the range.
    page->outputCells()->setCheckedMask(0b0101 | (cells == 16 ? 0x8000 : 0));
    QCOMPARE(page->saveParams(), 0);
    const QByteArray record = stored(QStringLiteral("nvr"), 518, 0);
    QCOMPARE(byteOf(record, 20), quint8(1));
    QCOMPARE(byteOf(record, 21), quint8(0));
    QCOMPARE(byteOf(record, 22), quint8(1));
    QCOMPARE(byteOf(record, 23), quint8(0));
    if (cells == 16)
        QCOMPARE(byteOf(record, 35), quint8(1));
    QCOMPARE(byteOf(record, 36), quint8(1));
    QCOMPARE(byteOf(record, 37), quint8(2));
    QCOMPARE(byteOf(record, 38), quint8(0x33));
    QCOMPARE(byteOf(record, 39), quint8(0x44));
    // The second input's outputs come back as they were.
    QCOMPARE(byteOf(stored(QStringLiteral("nvr"), 518, 1), 20), quint8(1));
}

// Choosing another input writes the shown one into the page's own records first. Nothing reaches
// the recorder until saveParams(), which sends these records.
void tst_AlarmPages::alarmSwitchWritesShownInputBackAndKeepsSource()
{
    // Byte 8 is the input's type and byte 37 its source. The two inputs get different types, so
    // the list shows which record it was filled from.
    seed(QStringLiteral("newer"), 518, 4, [](QList<QByteArray>& items) {
        items[0][8] = 0;
        items[0][37] = 5;
        items[1][8] = 2;
    });
    auto* page = openPage<AlarmPage>(QStringLiteral("newer"), Alarm);
    QVERIFY(page);
    QCOMPARE(page->inputList()->count(), 4);
    QCOMPARE(page->sourceList()->count(), 0);
    // The type of input 0 is changed from 0 to 1 and not saved. Leaving the input must carry this
    // into record 0, and coming back must show 1 and not the seeded 0.
    choose(page->typeList(), 1);
    page->inputList()->setCurrentIndex(1);
    QCOMPARE(page->shownInput(), 1);
    QCOMPARE(byteOf(page->records().at(0), 8), quint8(1));
    QCOMPARE(page->typeList()->currentIndex(), 2);
    page->inputList()->setCurrentIndex(0);
    QCOMPARE(page->typeList()->currentIndex(), 1);
    QCOMPARE(page->saveParams(), 0);
    // A source selector without entries leaves the input's source as the recorder has it.
    const QByteArray record = stored(QStringLiteral("newer"), 518, 0);
    QCOMPARE(byteOf(record, 8), quint8(1));
    QCOMPARE(byteOf(record, 37), quint8(5));
    QCOMPARE(byteOf(stored(QStringLiteral("newer"), 518, 1), 8), quint8(2));
}

// A copy takes over the shown input's settings, here bytes 11 and 18, but leaves each target its
// own channel mask at byte 12.
void tst_AlarmPages::alarmCopyKeepsTargetChannelsAndPostsPerTarget()
{
    // The three masks differ, so a mask copied along by mistake could not go unseen. Byte 18 is
    // set in the source only.
    seed(QStringLiteral("dvr"), 518, 4, [](QList<QByteArray>& items) {
        putU32(items[0], 12, 0x1);
        putU32(items[1], 12, 0x2);
        putU32(items[2], 12, 0xC);
        items[0][18] = 1;
        items[1][18] = 0;
        items[2][18] = 0;
    });
    auto* page = openPage<AlarmPage>(QStringLiteral("dvr"), Alarm);
    QVERIFY(page);
    ChangeCounter counter;
    page->installEventFilter(&counter);
    choose(page->optionList(), 4);
    page->copyButton()->click();
    CopyWidget* popup = page->copyPopup();
    QVERIFY(popup);
    // The input being copied from cannot be chosen as a target.
    QVERIFY(!popup->channelBoxes[0]->isEnabled());
    popup->channelBoxes[1]->setChecked(true);
    popup->channelBoxes[2]->setChecked(true);
    // The notice from the changed option is delivered before the count is noted, so that what
    // follows counts the copy alone.
    QCoreApplication::sendPostedEvents(page, ParamTracking::ParamChangedEventType);
    const int before = counter.count;
    popup->okButton->click();
    QCoreApplication::sendPostedEvents(page, ParamTracking::ParamChangedEventType);
    // This page posts one notice for each target, so two targets give two.
    QCOMPARE(counter.count - before, 2);
    page->removeEventFilter(&counter);
    const QList<QByteArray>& records = page->records();
    QCOMPARE(u32At(records.at(1), 12), 0x2u);
    QCOMPARE(u32At(records.at(2), 12), 0xCu);
    for (int input : { 1, 2 }) {
        // The option was chosen on the page and not saved, so the copy takes the shown values and
        // not the ones the recorder holds.
        QCOMPARE(byteOf(records.at(input), 11), quint8(4));
        QCOMPARE(byteOf(records.at(input), 18), quint8(1));
    }
    // Input 3 was not ticked. Nothing has been saved yet, so the recorder's record still shows
    // what it must equal.
    QCOMPARE(byteOf(records.at(3), 11), byteOf(stored(QStringLiteral("dvr"), 518, 3), 11));
}

void tst_AlarmPages::alarmChannelBoxesFollowRecordBox()
{
    // Recording is off at byte 36 while the mask at byte 12 has all four channels. The boxes must
    // show the mask even though their group is disabled.
    seed(QStringLiteral("dvr"), 518, 4, [](QList<QByteArray>& items) {
        items[0][36] = 0;
        putU32(items[0], 12, 0xF);
    });
    auto* page = openPage<AlarmPage>(QStringLiteral("dvr"), Alarm);
    QVERIFY(page);
    QVERIFY(page->channelBox(3)->isChecked());
    QVERIFY(page->allChannelsBox()->isChecked());
    // The recorder has channels 0 to 3, so the box for the next one is hidden.
    QVERIFY(page->channelBox(4)->isHidden());
    QVERIFY(!page->channelGroup()->isEnabled());
    page->recordBox()->click();
    QVERIFY(page->channelGroup()->isEnabled());
    // Taking out channel 2 clears bit 2: 0xF becomes 0xB. The box for all channels drops its tick
    // with the first channel that is missing.
    page->channelBox(2)->click();
    QVERIFY(!page->allChannelsBox()->isChecked());
    QCOMPARE(page->saveParams(), 0);
    const QByteArray record = stored(QStringLiteral("dvr"), 518, 0);
    QCOMPARE(u32At(record, 12), 0xBu);
    QCOMPARE(byteOf(record, 36), quint8(1));
}

void tst_AlarmPages::diagnosisListDividedByDivisor()
{
    // Byte 235 divides the channel list: 16 channels by 2 leaves 8 entries. The recording cells
    // and the copy popup keep counting all 16 channels.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("big"), 235, 2);
    auto* page = openPage<AVDPage>(QStringLiteral("big"), AVD);
    QVERIFY(page);
    QCOMPARE(page->channelList()->count(), 8);
    QCOMPARE(page->recordCells()->cellCount(), 16);
    page->copyButton()->click();
    QVERIFY(page->copyPopup());
    QCOMPARE(page->copyPopup()->channelCount, 16);
}

void tst_AlarmPages::diagnosisHiddenTypesKeepTheirBits()
{
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 230, 0x40);
    // 0xA5 has bits 0, 2, 5 and 7. Bits 5 and 7 belong to types this page hides.
    seed(QStringLiteral("dvr"), 567, 4, [](QList<QByteArray>& items) { putU32(items[0], 12, 0xA5); });
    auto* page = openPage<AVDPage>(QStringLiteral("dvr"), AVD);
    QVERIFY(page);
    for (int bit = 4; bit < 8; ++bit)
        QVERIFY(page->typeBox(bit)->isHidden());
    QVERIFY(!page->typeBox(0)->isHidden());
    // Ticking type 1 adds bit 1 and gives 0xA7. A mask gathered from the visible boxes alone would
    // lose bits 5 and 7 and give 0x07.
    page->typeBox(1)->setChecked(true);
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(u32At(stored(QStringLiteral("dvr"), 567, 0), 12), 0xA7u);
}

// The slider can stand at 1 to 5 only, so a served 0 is shown at 1 and a 9 at 5. The served value
// is still sent until the slider is moved, and moving it back to where it stood counts as moved.
void tst_AlarmPages::diagnosisSensitivityGoesBackUntilMoved_data()
{
    QTest::addColumn<int>("served");
    QTest::addColumn<int>("shown"); // where the slider of 1 to 5 stands
    QTest::addColumn<QList<int>>("moves"); // where the operator moves the slider, in turn
    QTest::addColumn<int>("sent");
    QTest::newRow("0 untouched") << 0 << 1 << QList<int> {} << 0;
    QTest::newRow("0, moved to 3 and back to 1") << 0 << 1 << QList<int> { 3, 1 } << 1;
    QTest::newRow("9 untouched") << 9 << 5 << QList<int> {} << 9;
    QTest::newRow("9, moved to 4 and back to 5") << 9 << 5 << QList<int> { 4, 5 } << 5;
    QTest::newRow("3 untouched") << 3 << 3 << QList<int> {} << 3;
    QTest::newRow("3, moved to 4") << 3 << 3 << QList<int> { 4 } << 4;
}

void tst_AlarmPages::diagnosisSensitivityGoesBackUntilMoved()
{
    QFETCH(int, served);
    QFETCH(int, shown);
    QFETCH(QList<int>, moves);
    QFETCH(int, sent);
    constexpr int SensitivityByte = 9;
    QByteArray record = stored(QStringLiteral("dvr"), 567, 0);
    record[SensitivityByte] = char(served);
    // The record is put on the recorder by its name, without a login, so no connection is needed
    // to set it up.
    QVERIFY(KVAdapterControl::serveParameter(QStringLiteral("dvr"), 567, 0, record));
    auto* page = openPage<AVDPage>(QStringLiteral("dvr"), AVD);
    QVERIFY(page);
    QCOMPARE(page->sensitivity()->value(), shown);
    // slideTo() works through single steps. Going to 3 and back to 1 is a real change each time,
    // and 1 is then sent in place of the served 0.
    for (int value : moves)
        slideTo(page->sensitivity(), value);
    QCOMPARE(page->saveParams(), 0);
    // The whole record is compared, so no byte but the sensitivity may differ from what was
    // served.
    QByteArray expected = record;
    expected[SensitivityByte] = char(sent);
    QCOMPARE(stored(QStringLiteral("dvr"), 567, 0), expected);
}

void tst_AlarmPages::diagnosisOutputs_data()
{
    QTest::addColumn<int>("outputs");
    QTest::newRow("one output: the list") << 1;
    QTest::newRow("three outputs") << 3;
    QTest::newRow("more outputs than the record holds") << 40;
}

// The record has four output bytes, 16 to 19, with the recording channels as a word right behind
// at 20. One output is shown as a list, more as cells, and 40 reported outputs are cut to four
// cells.
void tst_AlarmPages::diagnosisOutputs()
{
    QFETCH(int, outputs);
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("big"), 169, quint8(outputs));
    // Byte 19 and the channel word are set so that both sides of the end of the outputs can be
    // watched.
    seed(QStringLiteral("big"), 567, 16, [](QList<QByteArray>& items) {
        items[0][19] = 1;
        putU32(items[0], 20, 0x8001);
    });
    auto* page = openPage<AVDPage>(QStringLiteral("big"), AVD);
    QVERIFY(page);
    if (outputs == 1) {
        QVERIFY(!page->outputList()->isHidden());
        choose(page->outputList(), 1);
    } else {
        QVERIFY(page->outputList()->isHidden());
        QCOMPARE(page->outputCells()->cellCount(), qMin(outputs, 4));
        // With three cells, 0b101 sets bytes 16 and 18 and leaves byte 19 alone. With four, 0b1010
        // sets bytes 17 and 19 and clears the other two.
        page->outputCells()->setCheckedMask(outputs == 3 ? 0b101 : 0b1010);
    }
    QCOMPARE(page->saveParams(), 0);
    const QByteArray record = stored(QStringLiteral("big"), 567, 0);
    if (outputs == 1) {
        QCOMPARE(byteOf(record, 16), quint8(1));
        // The list writes byte 16 only, so the seeded byte 19 is still there.
        QCOMPARE(byteOf(record, 19), quint8(1));
    } else if (outputs == 3) {
        QCOMPARE(record.mid(16, 4), QByteArray("\x01\x00\x01\x01", 4)); // byte 19 as read
    } else {
        QCOMPARE(record.mid(16, 4), QByteArray("\x00\x01\x00\x01", 4));
    }
    // The recording channels start right behind the outputs.
    QCOMPARE(u32At(record, 20), 0x8001u);
}

// A copy to other channels must leave two things of the target as they are: the recording channels
// at byte 20 and the word at byte 4. What lies from byte 24 on is taken from the source.
void tst_AlarmPages::diagnosisCopyKeepsTargetRecordingChannels()
{
    // The targets get different recording masks, and the source gets a 3 in byte 25, which the
    // copy has to bring along.
    seed(QStringLiteral("big"), 567, 16, [](QList<QByteArray>& items) {
        putU32(items[1], 20, 0x40);
        putU32(items[2], 20, 0x80);
        items[0][25] = 3;
    });
    auto* page = openPage<AVDPage>(QStringLiteral("big"), AVD);
    QVERIFY(page);
    ChangeCounter counter;
    page->installEventFilter(&counter);
    // The new sensitivity is still unsaved when the copy is made, and the targets must receive it.
    slideTo(page->sensitivity(), 5);
    page->copyButton()->click();
    CopyWidget* popup = page->copyPopup();
    QVERIFY(popup);
    popup->channelBoxes[1]->setChecked(true);
    popup->channelBoxes[2]->setChecked(true);
    QCoreApplication::sendPostedEvents(page, ParamTracking::ParamChangedEventType);
    const int before = counter.count;
    popup->okButton->click();
    QCoreApplication::sendPostedEvents(page, ParamTracking::ParamChangedEventType);
    // Unlike the alarm page, this page posts a single notice for the whole copy, here with two
    // targets.
    QCOMPARE(counter.count - before, 1);
    page->removeEventFilter(&counter);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray first = stored(QStringLiteral("big"), 567, 0);
    for (int channel : { 1, 2 }) {
        const QByteArray target = stored(QStringLiteral("big"), 567, channel);
        QCOMPARE(byteOf(target, 9), quint8(5));
        QCOMPARE(byteOf(target, 25), quint8(3));
        QCOMPARE(u32At(target, 20), channel == 1 ? 0x40u : 0x80u);
        // The word has one bit by channel: 2 for channel 1 and 4 for channel 2. A plain copy would
        // have put channel 0's word into both.
        QCOMPARE(u32At(target, 4), 1u << channel); // the recorder's own word
        QCOMPARE(target.mid(24), first.mid(24));
    }
}

// The list runs against the order of the records: entry 0 shows record 2, entry 1 record 1 and
// entry 2 record 0. Code that took the entry for the record number would edit the wrong exception.
void tst_AlarmPages::eventsFirstEntryEditsLastRecord()
{
    // The three records get different values in byte 9, so the list reveals which one is shown.
    seed(QStringLiteral("nvr"), 517, 3, [](QList<QByteArray>& items) {
        items[2][9] = 2;
        items[1][9] = 4;
        items[0][9] = 1;
    });
    auto* page = openPage<EventsPage>(QStringLiteral("nvr"), Events);
    QVERIFY(page);
    QCOMPARE(page->kindList()->itemText(0), KVLanguage::text(71));
    QCOMPARE(page->shownRecord(), 2);
    QCOMPARE(page->list1469()->currentIndex(), 2);
    choose(page->list1469(), 3);
    page->kindList()->setCurrentIndex(1);
    // Record 2 was written back before record 1 was shown.
    QCOMPARE(byteOf(page->record(2), 9), quint8(3));
    QCOMPARE(page->shownRecord(), 1);
    QCOMPARE(page->list1469()->currentIndex(), 4);
    page->kindList()->setCurrentIndex(2);
    QCOMPARE(page->shownRecord(), 0);
    QCOMPARE(page->list1469()->currentIndex(), 1);
    KVAdapterControl::clearCalls();
    QCOMPARE(page->saveParams(), 0);
    // The page keeps the three records of 32 bytes in one array, 96 bytes in all, and sends them
    // together.
    QCOMPARE(page->records().size(), 96);
    QCOMPARE(byteOf(stored(QStringLiteral("nvr"), 517, 2), 9), quint8(3));
    QCOMPARE(byteOf(stored(QStringLiteral("nvr"), 517, 1), 9), quint8(4));
    // The length word that opens each record must come through the edits unchanged, as the
    // recorder refuses a wrong one.
    for (int n = 0; n < 3; ++n)
        QCOMPARE(u32At(stored(QStringLiteral("nvr"), 517, n), 0), 32u);
}

void tst_AlarmPages::eventsValueFollowsEdition_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("galvo");
    QTest::addColumn<bool>("shifted");
    QTest::newRow("kind 0, Galvo") << QStringLiteral("dvr") << true << true;
    QTest::newRow("kind 4, Galvo") << QStringLiteral("newer") << true << true;
    QTest::newRow("kind 3, Galvo") << QStringLiteral("nvr") << true << false;
    QTest::newRow("kind 0, no flag") << QStringLiteral("dvr") << false << false;
}

// The first entry shows record 2 and the second shows record 1, so both the first display and a
// switch between records go through the value mapping.
void tst_AlarmPages::eventsValueFollowsEdition()
{
    QFETCH(QString, id);
    QFETCH(bool, galvo);
    QFETCH(bool, shifted);
    setEditions(galvo, false);
    // A 0 is entry 0 in both mappings, while 6 is entry 3 when shifted and blank when plain.
    seed(id, 517, 3, [](QList<QByteArray>& items) {
        items[2][13] = 0;
        items[1][13] = 6;
    });
    auto* page = openPage<EventsPage>(id, Events);
    QVERIFY(page);
    QCOMPARE(page->valueCondition(), shifted);
    QCOMPARE(page->list1470()->itemText(1), KVLanguage::text(shifted ? 1501 : 1500));
    QCOMPARE(page->list1470()->currentIndex(), 0);
    page->kindList()->setCurrentIndex(1);
    QCOMPARE(page->list1470()->currentIndex(), shifted ? 3 : -1);
    // Entry 1 is stored as 4 when shifted and as 1 when plain.
    choose(page->list1470(), 1);
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(byteOf(stored(id, 517, 1), 13), quint8(shifted ? 4 : 1));
}

void tst_AlarmPages::eventsOutputs_data()
{
    QTest::addColumn<int>("outputs");
    QTest::newRow("no output") << 0;
    QTest::newRow("one output") << 1;
    QTest::newRow("four outputs") << 4;
    QTest::newRow("more outputs than the record holds") << 40;
}

// How the outputs are stored depends on their number: none leaves the bytes alone, one uses a
// list, and more use cells over bytes 16 to 31, at most 16 of them. Record 2 is seeded because it
// is the one shown first.
void tst_AlarmPages::eventsOutputs()
{
    QFETCH(int, outputs);
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("nvr"), 169, quint8(outputs));
    seed(QStringLiteral("nvr"), 517, 3, [](QList<QByteArray>& items) {
        items[2][12] = 7;
        // Each output byte gets a value of its own, from 0x30 at byte 16 to 0x3F at byte 31. They
        // are neither 0 nor 1, so a byte that was kept can be told from one written anew.
        for (int i = 16; i < 32; ++i)
            items[2][i] = char(0x20 + i);
    });
    auto* page = openPage<EventsPage>(QStringLiteral("nvr"), Events);
    QVERIFY(page);
    if (outputs == 1) {
        // The list holds 0 and 1 only: a 7 shows nothing until an entry is picked.
        QCOMPARE(page->outputList()->currentIndex(), -1);
        choose(page->outputList(), 0);
    } else if (outputs > 1) {
        QCOMPARE(page->outputCells()->cellCount(), qMin(outputs, 16));
        // The mask 0b0110 keeps outputs 1 and 2 driven, and 0x8001 keeps the first and the last of
        // the 16.
        page->outputCells()->setCheckedMask(outputs == 4 ? 0b0110 : 0x8001);
    }
    QCOMPARE(page->saveParams(), 0);
    const QByteArray record = stored(QStringLiteral("nvr"), 517, 2);
    QCOMPARE(record.size(), 32);
    switch (outputs) {
    case 0:
        QCOMPARE(byteOf(record, 12), quint8(7));
        for (int i = 16; i < 32; ++i)
            QCOMPARE(byteOf(record, i), quint8(0x20 + i));
        break;
    // Picking entry 0 clears byte 12 and the first output byte. Byte 17 belongs to no output of
    // this recorder and stays.
    case 1:
        QCOMPARE(byteOf(record, 12), quint8(0));
        QCOMPARE(byteOf(record, 16), quint8(0));
        QCOMPARE(byteOf(record, 17), quint8(0x20 + 17));
        break;
    case 4:
        // Outputs that stay driven keep their bytes.
        QCOMPARE(record.mid(16, 4), QByteArray("\x00\x31\x32\x00", 4));
        QCOMPARE(byteOf(record, 20), quint8(0x20 + 20));
        break;
    // Bytes 16 and 31 stay driven and keep 0x30 and 0x3F, while byte 17, now switched off, becomes
    // 0.
    default:
        QCOMPARE(byteOf(record, 16), quint8(0x30));
        QCOMPARE(byteOf(record, 17), quint8(0));
        QCOMPARE(byteOf(record, 31), quint8(0x3F));
        break;
    }
}

void tst_AlarmPages::eventsPlainRecorderHidesOutputs()
{
    // The recorder's own type codes name a model whose exceptions drive no output.
    for (int i = 0; i < 4; ++i)
        KVAdapterControl::setDeviceInfoByte(
            QStringLiteral("dvr"), i, quint8(EventsPage::PlainSubTypeA >> (8 * i)));
    // Each code is written low byte first, the sub type into bytes 0 to 3 and the type into bytes
    // 4 to 7. This must be done before the login made by openPage().
    for (int i = 0; i < 4; ++i)
        KVAdapterControl::setDeviceInfoByte(
            QStringLiteral("dvr"), 4 + i, quint8(EventsPage::PlainType >> (8 * i)));
    auto* page = openPage<EventsPage>(QStringLiteral("dvr"), Events);
    QVERIFY(page);
    QVERIFY(page->outputsHidden());
    QVERIFY(page->outputList()->isHidden());
    QVERIFY(page->list1470()->isHidden());
}

// Three fill values, two output counts and six combinations of page, recorder and edition give 36
// rows.
void tst_AlarmPages::untouchedValuesGoBackAsServed_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("outputs");
    QTest::addColumn<bool>("galvo");
    QTest::addColumn<quint8>("fill");
    // Values the lists and switches do not hold: from another client, edition or firmware.
    for (const quint8 fill : { quint8(3), quint8(9), quint8(0xFF) }) {
        const QByteArray value = QByteArray::number(fill);
        for (const int outputs : { 1, 4 }) {
            const QByteArray out = " " + QByteArray::number(outputs) + " output(s), every byte ";
            QTest::newRow("alarm inputs, kind 0" + out + value)
                << "dvr" << int(Alarm) << outputs << false << fill;
            QTest::newRow("alarm inputs, kind 0 Galvo" + out + value)
                << "dvr" << int(Alarm) << outputs << true << fill;
            QTest::newRow("alarm inputs, kind 3" + out + value)
                << "nvr" << int(Alarm) << outputs << false << fill;
            QTest::newRow("video diagnosis" + out + value) << "big" << int(AVD) << outputs << false << fill;
            QTest::newRow("device exceptions, kind 3" + out + value)
                << "nvr" << int(Events) << outputs << false << fill;
            QTest::newRow("device exceptions, kind 0 Galvo" + out + value)
                << "dvr" << int(Events) << outputs << true << fill;
        }
    }
}

// Opening a page, moving between its records and saving must not change a byte when the operator
// edits nothing, even where a control cannot show the value it was given.
void tst_AlarmPages::untouchedValuesGoBackAsServed()
{
    QFETCH(QString, id);
    QFETCH(int, page);
    QFETCH(int, outputs);
    QFETCH(bool, galvo);
    QFETCH(quint8, fill);
    setEditions(galvo, false);
    KVAdapterControl::setDeviceInfoByte(id, 169, quint8(outputs));
    // The parameter follows from the page. The number of records is three for the exceptions, 16
    // for the analytics recorder and four for the others.
    const int paramId = page == Alarm ? 518 : (page == AVD ? 567 : 517);
    const int count = page == Events ? 3 : (id == QLatin1String("big") ? 16 : 4);
    QList<QByteArray> served;
    seed(id, paramId, count, [&](QList<QByteArray>& items) {
        // Every byte the page shows; the first eight carry the record's own framing.
        for (QByteArray& item : items) {
            for (int i = 8; i < item.size(); ++i)
                item[i] = char(fill);
        }
        // The list is kept after the fill, so it is exactly what is sent to the recorder and what
        // must come back.
        served = items;
    });
    // The three pages have different classes, so they are held as a plain widget here and told
    // apart by casts below.
    QWidget* shown = nullptr;
    if (page == Alarm)
        shown = openPage<AlarmPage>(id, page);
    else if (page == AVD)
        shown = openPage<AVDPage>(id, page);
    else
        shown = openPage<EventsPage>(id, page);
    QVERIFY(shown);
    if (auto* alarm = qobject_cast<AlarmPage*>(shown)) {
        // Switching to another input and back writes the shown one back twice.
        alarm->inputList()->setCurrentIndex(1);
        alarm->inputList()->setCurrentIndex(0);
        QCOMPARE(alarm->saveParams(), 0);
    } else if (auto* avd = qobject_cast<AVDPage*>(shown)) {
        QCOMPARE(avd->saveParams(), 0);
    } else if (auto* events = qobject_cast<EventsPage*>(shown)) {
        // Going to another exception and back writes records 2 and 1 back from controls that may
        // be blank.
        events->kindList()->setCurrentIndex(1);
        events->kindList()->setCurrentIndex(0);
        QCOMPARE(events->saveParams(), 0);
    }
    // The bytes are compared as hex text, so a failure prints them in readable form.
    for (int item = 0; item < count; ++item)
        QCOMPARE(stored(id, paramId, item).toHex(' '), served.at(item).toHex(' '));
}

// Six switches with six cases each. A served 2 is shown as on but is not what a switch would
// write, so it tells a byte that was kept from one written by a click.
void tst_AlarmPages::switchesSendWhatTheOperatorClicked_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("item"); // the record the page shows first
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("served");
    QTest::addColumn<bool>("reshown"); // another record is shown and then this one again
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("sent");
    struct Switch
    {
        const char* page;
        const char* id;
        int item;
        int offset;
    };
    // The item is the record the page shows first: 0 for inputs and channels, and 2 for the
    // exceptions, whose list starts with the last record.
    const Switch switches[] = {
        { "alarm 1468", "nvr", 0, AlarmInputRecord::Switch1468 },
        { "alarm record", "dvr", 0, AlarmInputRecord::Record },
        { "diagnosis alarm group", "nvr", 0, VideoDiagnosisRecord::AlarmOn },
        { "diagnosis 1467", "dvr", 0, VideoDiagnosisRecord::Switch1467 },
        { "events group", "nvr", 2, DeviceEventRecord::ReactionOn },
        { "events 1468", "newer", 2, DeviceEventRecord::Switch1468 },
    };
    for (const Switch& s : switches) {
        const auto row = [&](const char* what, int served, bool reshown, int clicks, int sent) {
            // The page column gets the first word of the name, so "alarm 1468" becomes "alarm";
            // the full name stays in the row's title.
            QTest::addRow("%s, %s", s.page, what)
                << QString::fromLatin1(s.page).section(QLatin1Char(' '), 0, 0) << QString::fromLatin1(s.id)
                << s.item << s.offset << served << reshown << clicks << sent;
        };
        row("served 2, untouched", 2, false, 0, 2);
        row("served 2, shown again", 2, true, 0, 2);
        // Two clicks bring the switch back to on, but it has been clicked, so 1 is sent in place
        // of the served 2.
        row("served 2, clicked off and on", 2, false, 2, 1);
        row("served 2, shown again, clicked off", 2, true, 1, 0);
        row("served 0, clicked on", 0, false, 1, 1);
        row("served 1, clicked off and on", 1, false, 2, 1);
    }
}

// A switch sends the byte the recorder served until the operator clicks it; then 0 or 1 by what
// it shows, also when clicked back to where it stood. Showing a record again is no click.
void tst_AlarmPages::switchesSendWhatTheOperatorClicked()
{
    QFETCH(QString, page);
    QFETCH(QString, id);
    QFETCH(int, item);
    QFETCH(int, offset);
    QFETCH(int, served);
    QFETCH(bool, reshown);
    QFETCH(int, clicks);
    QFETCH(int, sent);
    const int paramId = page == QLatin1String("alarm") ? AlarmInputRecord::ParamId
        : page == QLatin1String("diagnosis")           ? VideoDiagnosisRecord::ParamId
                                                       : DeviceEventRecord::ParamId;
    // The served record is kept whole, because the expected result is this record with one byte
    // changed.
    QByteArray record = stored(id, paramId, item);
    record[offset] = char(served);
    QVERIFY(KVAdapterControl::serveParameter(id, paramId, item, record));

    ParamDlg* opened = nullptr;
    QComboBox* recordList = nullptr;
    QWidget* control = nullptr;
    if (page == QLatin1String("alarm")) {
        auto* alarm = openPage<AlarmPage>(id, Alarm);
        QVERIFY(alarm);
        opened = alarm;
        recordList = alarm->inputList();
        // One branch is cast to QWidget so that both have a common type; the two controls are of
        // different classes.
        control = offset == AlarmInputRecord::Record ? static_cast<QWidget*>(alarm->recordBox())
                                                     : alarm->switch1468();
    } else if (page == QLatin1String("diagnosis")) {
        auto* diagnosis = openPage<AVDPage>(id, AVD);
        QVERIFY(diagnosis);
        opened = diagnosis;
        recordList = diagnosis->channelList();
        control = offset == VideoDiagnosisRecord::AlarmOn ? static_cast<QWidget*>(diagnosis->alarmGroup())
                                                          : diagnosis->switch1467();
    } else {
        auto* events = openPage<EventsPage>(id, Events);
        QVERIFY(events);
        // The click must land on the record that was served, so the page has to show that one
        // first.
        QCOMPARE(events->shownRecord(), item);
        opened = events;
        recordList = events->kindList();
        control = offset == DeviceEventRecord::ReactionOn ? static_cast<QWidget*>(events->group())
                                                          : events->switch1468();
    }
    // A group box and a button share no base class with isChecked(), so the state is read through
    // the class the control really has.
    const auto checked = [control] {
        if (auto* group = qobject_cast<QGroupBox*>(control))
            return group->isChecked();
        return static_cast<QAbstractButton*>(control)->isChecked();
    };
    QCOMPARE(checked(), served != 0);
    if (reshown) {
        QVERIFY(recordList->count() > 1);
        // The page writes the shown record back and then fills the switch from it again. This must
        // neither count as a click nor turn a served 2 into 1.
        recordList->setCurrentIndex(1);
        recordList->setCurrentIndex(0);
        QCOMPARE(checked(), served != 0);
    }
    for (int click = 0; click < clicks; ++click)
        flipAsTheOperator(control);
    QCOMPARE(opened->saveParams(), 0);
    QByteArray expected = record;
    expected[offset] = char(sent);
    // The one byte is compared first, so a wrong switch value is reported as such before the whole
    // record is checked.
    QCOMPARE(byteOf(stored(id, paramId, item), offset), quint8(sent));
    QCOMPARE(stored(id, paramId, item), expected);
}

// Makes a main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(tst_AlarmPages)
#include "tst_alarmpages.moc"
