/*
 * Drives the form for adding or modifying a device by writing into its line edits and calling
 * addDevice(). The outcome is read from the doneRequest signal, whose first argument is the result
 * type and whose second is the new KVDevice, or from the focus and tooltip that a refusal leaves
 * behind. init() starts the client with one stored device before each test and data row, and the
 * collision and modify tests rely on exactly that entry. Two tests take their cases from data
 * tables; the others cover modifying, the Enter keys and the port label.
 */
#include "devicepagefixture.h"

#include "devicemanagement/widget_device_add.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolTip>

using namespace DevicePage;

class tst_Widget_Device_Add : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void addressKindDecidesPortAndBlanks_data();
    void addressKindDecidesPortAndBlanks();
    void checksRunInOrderAndRefuseAtTheirField_data();
    void checksRunInOrderAndRefuseAtTheirField();
    void modifiedDeviceNeverCollidesWithItself();
    void modifyFillsTheFormAndDropsTheCloudIdentifier();
    void enterInAnyFieldActsAsAdd();
    void portLabelOfPexaAndNimbi();

private:
    // Filled by position with brace lists, and as all five members are strings, a changed order
    // would still compile and put values into the wrong fields.
    struct Form
    {
        QString name, address, port, user, password;
    };
    static void fill(Widget_Device_Add& body, const Form& form);
    static QLineEdit* edit(Widget_Device_Add& body, const char* name)
    {
        return part<QLineEdit>(&body, QLatin1String(name));
    }

    Client m_client;
};

Q_DECLARE_METATYPE(Widget_Device_Add*)

void tst_Widget_Device_Add::initTestCase()
{
    // A failure here makes Qt Test skip the test functions altogether.
    QVERIFY(Client::setUpOnce());
}

void tst_Widget_Device_Add::cleanupTestCase()
{
    QKVAdapterRelease();
}

void tst_Widget_Device_Add::init()
{
    // The tests count on these values: the collision rows reuse the name, address and port, while
    // the modify test expects 4 in the channel field and CLOUD1 gone from the result.
    QVERIFY(m_client.start({ [] { storeDevice("Stored", "10.9.0.1", 9000, "admin", "x", 4, "CLOUD1"); } }));
}

void tst_Widget_Device_Add::cleanup()
{
    // The tooltip belongs to the whole application, so one left over from a refused row could be
    // taken for the answer of the next.
    QToolTip::hideText();
    m_client.stop();
}

void tst_Widget_Device_Add::fill(Widget_Device_Add& body, const Form& form)
{
    edit(body, "NknlineEdit")->setText(form.name);
    edit(body, "IpAddresslineEdit")->setText(form.address);
    edit(body, "PortlineEdit")->setText(form.port);
    edit(body, "UserNamelineEdit")->setText(form.user);
    edit(body, "PassWordlineEdit")->setText(form.password);
}

void tst_Widget_Device_Add::addressKindDecidesPortAndBlanks_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    // The expected IDType. In the rows below a dotted address gives 0, an sn prefix in either case
    // 1, ABC 2, Ai77 3 and cha01 5. For kinds 1 and 3 the typed port 8000 has to come out as 0;
    // the others keep theirs.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("storedPort");
    QTest::newRow("serial, upper case") << "SN1234"
                                        << "8000" << 1 << "SN1234" << 0;
    QTest::newRow("serial, lower case") << "sn1234"
                                        << "8000" << 1 << "sn1234" << 0;
    QTest::newRow("cloud") << "Ai77"
                           << "8000" << 3 << "Ai77" << 0;
    QTest::newRow("channel address keeps its port") << "cha01"
                                                    << "7000" << 5 << "cha01" << 7000;
    QTest::newRow("other") << "ABC"
                           << "9001" << 2 << "ABC" << 9001;
    // The text also begins like a serial number, so the dot has to be looked at before the prefix;
    // otherwise the kind would be 1 and port 9002 would be lost.
    QTest::newRow("a dot wins over the prefix") << "sn.example"
                                                << "9002" << 0 << "sn.example" << 9002;
    QTest::newRow("blanks go") << " 192.168. 1.10 "
                               << "9003" << 0 << "192.168.1.10" << 9003;
    // Only spaces are removed. Replacing that with a general whitespace trim would drop the
    // leading tab and fail this row.
    QTest::newRow("a tab stays") << "\t10.0.0.7"
                                 << "9004" << 0 << "\t10.0.0.7" << 9004;
}

void tst_Widget_Device_Add::addressKindDecidesPortAndBlanks()
{
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(int, kind);
    QFETCH(QString, stored);
    QFETCH(int, storedPort);

    // A form handed to a Dialog_Base is created with new and not deleted by the test; forms used
    // without a shell live on the stack.
    auto* body = new Widget_Device_Add(nullptr);
    Dialog_Base shell(body, QStringLiteral("Add"), nullptr);
    fill(*body, { QStringLiteral("New"), address, port, QStringLiteral("admin"), QString() });
    QSignalSpy done(body, &Widget_DialogBase::doneRequest);
    body->addDevice();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().at(0).value<ResultType>(), Accept);
    // The signal carries a plain QObject pointer and the receiver has to free the device, hence
    // the unique_ptr. A failed cast gives null, which the next check catches before anything is
    // read.
    std::unique_ptr<KVDevice> device(qobject_cast<KVDevice*>(done.first().at(1).value<QObject*>()));
    QVERIFY(device);
    QCOMPARE(device->IDType, kind);
    QCOMPARE(device->Address, stored);
    // QCOMPARE wants the same type on both sides, so the port is converted to match the int
    // column.
    QCOMPARE(int(device->Port), storedPort);
    QCOMPARE(device->Name, QStringLiteral("New"));
    QCOMPARE(device->Password, QString());
    QCOMPARE(unsigned(device->ChannelNum), 0u);
    // Nothing is stored by the dialog itself.
    QCOMPARE(Client::devices()->rowCount(), 1);
}

void tst_Widget_Device_Add::checksRunInOrderAndRefuseAtTheirField_data()
{
    QTest::addColumn<bool>("several");
    QTest::addColumn<QStringList>("form"); // name, address, port, user
    QTest::addColumn<int>("text"); // 0: accepted
    QTest::addColumn<QString>("field");
    QTest::newRow("all empty: the name first")
        << false << QStringList { "", "", "", "" } << 953 << "NknlineEdit";
    QTest::newRow("then the address")
        << false << QStringList { "A", "", "", "" } << 957 << "IpAddresslineEdit";
    QTest::newRow("a used name before a used address")
        << false << QStringList { "Stored", "10.9.0.1", "9000", "" } << 954 << "NknlineEdit";
    // "stored" differs from "Stored" in case alone and passes the name check, so the run gets as
    // far as the address and port pair, which is taken.
    QTest::newRow("names compare case-sensitively, then address and port")
        << false << QStringList { "stored", "10.9.0.1", "9000", "" } << 955 << "IpAddresslineEdit";
    QTest::newRow("same address, other port")
        << false << QStringList { "A", "10.9.0.1", "9001", "" } << 959 << "UserNamelineEdit";
    QTest::newRow("dotted needs a port")
        << false << QStringList { "A", "10.9.0.2", "", "u" } << 958 << "PortlineEdit";
    QTest::newRow("other needs a port")
        << false << QStringList { "A", "ABC", "", "u" } << 958 << "PortlineEdit";
    // The counterpart of the two rows above: SN9 with an empty port is accepted, because the port
    // check does not apply to serial numbers.
    QTest::newRow("serial needs none") << false << QStringList { "A", "SN9", "", "u" } << 0 << "";
    QTest::newRow("the user last") << false << QStringList { "A", "10.9.0.2", "1", "" } << 959
                                   << "UserNamelineEdit";
    // With several set, the empty name, address and port are passed over, and the first refusal is
    // the one for the user.
    QTest::newRow("several: only the user is asked")
        << true << QStringList { "", "", "", "" } << 959 << "UserNamelineEdit";
    QTest::newRow("several: a user is enough") << true << QStringList { "", "", "", "u" } << 0 << "";
}

void tst_Widget_Device_Add::checksRunInOrderAndRefuseAtTheirField()
{
    QFETCH(bool, several);
    QFETCH(QStringList, form);
    QFETCH(int, text);
    QFETCH(QString, field);

    Widget_Device_Add body(nullptr, nullptr, several);
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    fill(body, { form.at(0), form.at(1), form.at(2), form.at(3), QStringLiteral("pw") });
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    body.addDevice();
    // An accepted form has handed over a device that must be freed here, and there is no field or
    // tooltip to look at.
    if (text == 0) {
        QCOMPARE(done.size(), 1);
        delete done.first().at(1).value<QObject*>();
        return;
    }
    QCOMPARE(done.size(), 0);
    // Asking the form rather than the application for its focus widget works even when the window
    // is not the active one.
    QCOMPARE(body.focusWidget(), edit(body, field.toLatin1().constData()));
    // The tooltip may come up a moment after addDevice() returns, so its visibility is polled.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), KVLanguage::text(text));
    QCOMPARE(Client::devices()->rowCount(), 1);
}

// The form opened on a stored device holds that device's own name, address and port, so the
// duplicate checks must leave it out. The result is a separate object with the same ID.
void tst_Widget_Device_Add::modifiedDeviceNeverCollidesWithItself()
{
    KVDevice* stored = Client::device(QStringLiteral("Stored"));
    QVERIFY(stored);
    Widget_Device_Add body(stored);
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    QVERIFY(body.validateInput());
    body.addDevice();
    QCOMPARE(done.size(), 1);
    std::unique_ptr<KVDevice> copy(qobject_cast<KVDevice*>(done.first().at(1).value<QObject*>()));
    QVERIFY(copy && copy.get() != stored);
    QCOMPARE(copy->ID, stored->ID);
}

void tst_Widget_Device_Add::modifyFillsTheFormAndDropsTheCloudIdentifier()
{
    KVDevice* stored = Client::device(QStringLiteral("Stored"));
    Widget_Device_Add body(stored);
    QCOMPARE(edit(body, "NknlineEdit")->text(), QStringLiteral("Stored"));
    QCOMPARE(edit(body, "IpAddresslineEdit")->text(), QStringLiteral("10.9.0.1"));
    QCOMPARE(edit(body, "PortlineEdit")->text(), QStringLiteral("9000"));
    QCOMPARE(edit(body, "UserNamelineEdit")->text(), QStringLiteral("admin"));
    QCOMPARE(edit(body, "ChanelsEdit")->text(), QStringLiteral("4"));
    QVERIFY(!edit(body, "ChanelsEdit")->isEnabled());
    QCOMPARE(part<QPushButton>(&body, QStringLiteral("m_pBtnAdd"))->text(), KVLanguage::text(1620));
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    body.addDevice();
    std::unique_ptr<KVDevice> copy(qobject_cast<KVDevice*>(done.first().at(1).value<QObject*>()));
    // The stored device has CLOUD1 here; the result must come without it, while the channel count
    // of 4 is carried over.
    QCOMPARE(copy->DeviceID, QString());
    QCOMPARE(unsigned(copy->ChannelNum), 4u);
    // A serial-number device shows no port.
    stored->IDType = 1;
    Widget_Device_Add serial(stored);
    QCOMPARE(edit(serial, "PortlineEdit")->text(), QString());
    // The kind was changed on the client's device itself, so it is put back.
    stored->IDType = 0;
}

void tst_Widget_Device_Add::enterInAnyFieldActsAsAdd()
{
    // Two fields with two keys make four runs. Key_Return is the main key and Key_Enter the one on
    // the keypad, which Qt reports as different keys.
    for (const char* field : { "NknlineEdit", "PassWordlineEdit" }) {
        for (int key : { Qt::Key_Return, Qt::Key_Enter }) {
            auto* body = new Widget_Device_Add(nullptr);
            Dialog_Base shell(body, QStringLiteral("Add"), nullptr);
            fill(*body,
                { QStringLiteral("New"), QStringLiteral("10.9.0.9"), QStringLiteral("1"),
                    QStringLiteral("admin"), QString() });
            // exec() blocks, so the key press is queued beforehand and delivered once the dialog's
            // event loop runs.
            QTimer::singleShot(
                0, body, [body, field, key] { QTest::keyClick(edit(*body, field), Qt::Key(key)); });
            QCOMPARE(shell.exec(), int(Accept));
            QVERIFY(Widget_Device_Add::takeDevice(shell));
        }
    }
}

void tst_Widget_Device_Add::portLabelOfPexaAndNimbi()
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // The settings are shared by the whole application, and the guard resets them even when a
    // failing QCOMPARE leaves the function early.
    const auto restore = qScopeGuard([settings] {
        settings->isPexa = false;
        settings->isNimbi = false;
    });
    // Builds a new form for each reading, so the label reflects the flags as they stood when the
    // form was constructed.
    auto label = [] {
        Widget_Device_Add body(nullptr);
        return body.findChild<QLabel*>(QStringLiteral("PortLabel"))->text();
    };
    QCOMPARE(label(), KVLanguage::text(944));
    settings->isPexa = true;
    QCOMPARE(label(), QStringLiteral("Client Port"));
    // Switched off first, so that the last comparison depends on isNimbi alone.
    settings->isPexa = false;
    settings->isNimbi = true;
    QCOMPARE(label(), QStringLiteral("Client Port"));
}

QTEST_MAIN(tst_Widget_Device_Add)
#include "tst_widget_device_add.moc"
