/*
 * Follows a recorder's network settings from its announcement to the bytes of the change request:
 * fixed-size fields become an OnlineDeviceInfo, the dialog edits that record in place, and
 * packNewDevInfoRequest lays it out. The packing tests work on plain records, while the dialog
 * tests put widget_device_modify over a local record and then look at both the ModifyClicked
 * signal and the record itself. One client runs for the whole class. Refusals show up as
 * application-wide tooltips or popup notes, so cleanup() clears both between rows.
 */
#include "devicepagefixture.h"

#include "devicemanagement/onlinedeviceinfo.h"
#include "devicemanagement/widget_device_modify.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolTip>

using namespace DevicePage;

// The network settings of a found recorder: the found record as the client reads it, the
// settings dialog's checks, and the request it leads to.
class tst_NetworkSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void foundTextsAreReadWithinTheirFields();
    void addressesArePackedByteByByte_data();
    void addressesArePackedByteByByte();
    void namesAreCutToTheirFields_data();
    void namesAreCutToTheirFields();
    void requestCarriesTheRecord();
    void addressOnlyEditableInModeTwo();
    void checksStopAtTheFirstBadAddress_data();
    void checksStopAtTheFirstBadAddress();
    void portsMustBeUsable_data();
    void portsMustBeUsable();

private:
    static OnlineDeviceInfo sample(int mode);

    // Started once in initTestCase() and stopped in cleanupTestCase(); the tests share it and
    // leave it running.
    Client m_client;
};

void tst_NetworkSettings::initTestCase()
{
    QVERIFY(Client::setUpOnce());
    // For the message helper.
    QVERIFY(m_client.start());
}

void tst_NetworkSettings::cleanupTestCase()
{
    m_client.stop();
    QKVAdapterRelease();
}

// Runs after each data row. Tooltip text belongs to the whole application and the rows of
// portsMustBeUsable expect the same message, so a tooltip left over from one row could answer for
// the next.
void tst_NetworkSettings::cleanup()
{
    QToolTip::hideText();
    closeNotes();
}

// A complete record with different texts in its address fields, so a swapped pair shows up in the
// packed bytes. User name and password stay unset; tests that need them fill them in.
OnlineDeviceInfo tst_NetworkSettings::sample(int mode)
{
    OnlineDeviceInfo info;
    info.address = QStringLiteral("10.4.0.3");
    info.gateway = QStringLiteral("10.4.0.1");
    info.netMask = QStringLiteral("255.255.255.0");
    info.webPort = QStringLiteral("80");
    info.port = 9000;
    info.mac = QStringLiteral("02:4B:56:00:04:03");
    info.extraAddress1 = QStringLiteral("1.2.3.4");
    info.extraAddress2 = QStringLiteral("5.6.7.8");
    // A negative number and one above 65535: requestCarriesTheRecord would notice a lost sign or a
    // cut to 16 bits.
    info.extraValue1 = -7;
    info.extraValue2 = 70000;
    info.mode = mode;
    return info;
}

// Reading has to stop at the end of each array as well as at a zero byte. Three fields are filled
// to the brim, while the name is short and properly terminated.
void tst_NetworkSettings::foundTextsAreReadWithinTheirFields()
{
    FoundDeviceInfo found = announcement("", 9000, 4);
    // Fields without a terminating zero run straight into the next one.
    std::memset(found.address, 'a', sizeof found.address);
    std::memset(found.netMask, 'm', sizeof found.netMask);
    std::memset(found.mac, 'c', sizeof found.mac);
    std::strcpy(found.name, "Yard");
    found.webPort = 8080;
    found.mode = 2;
    found.extraValue1 = -3;
    const OnlineDeviceInfo info = OnlineDeviceInfo::fromFound(found);
    // 52, 16 and 36 are the full sizes of the arrays. A reader that only looked for a terminator
    // would return longer texts with letters of the next field in them.
    QCOMPARE(info.address, QString(52, QLatin1Char('a')));
    QCOMPARE(info.netMask, QString(16, QLatin1Char('m')));
    QCOMPARE(info.mac, QString(36, QLatin1Char('c')));
    QCOMPARE(info.name, QStringLiteral("Yard"));
    // The web port is a number in the announcement but a text in the record, as the dialog edits
    // it; the media port stays a number.
    QCOMPARE(info.webPort, QStringLiteral("8080"));
    QCOMPARE(info.port, quint16(9000));
    QCOMPARE(info.channelCount, 4);
    QCOMPARE(info.mode, 2);
    QCOMPARE(info.extraValue1, -3);
    QVERIFY(info.userName.isEmpty() && info.password.isEmpty());
}

void tst_NetworkSettings::addressesArePackedByteByByte_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Parts are read as decimal even with leading zeros: 010 gives 10 (0x0a), not the octal 8.
    QTest::newRow("leading zeros") << "010.001.002.003" << QByteArray("\x0a\x01\x02\x03", 4);
    QTest::newRow("one part: the rest is 0") << "12" << QByteArray("\x0c\x00\x00\x00", 4);
    // Missing parts are filled from the right, giving 192.168.0.0. The classic inet_aton reading
    // of the same text would be 192.0.0.168.
    QTest::newRow("two parts") << "192.168" << QByteArray("\xc0\xa8\x00\x00", 4);
    QTest::newRow("empty") << "" << QByteArray(4, '\0');
    // 300 is 0x12c, of which the low byte 0x2c (44) is kept. The packing itself refuses nothing;
    // bad addresses are stopped earlier, by the dialog's checks.
    QTest::newRow("no number is 0, low 8 bits") << "x.300.2.3" << QByteArray("\x00\x2c\x02\x03", 4);
    QTest::newRow("a fifth part is ignored") << "1.2.3.4.5" << QByteArray("\x01\x02\x03\x04", 4);
}

void tst_NetworkSettings::addressesArePackedByteByByte()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // Filled with 9 beforehand, so a byte that packAddress leaves unwritten for a missing part
    // shows up instead of passing as 0.
    quint8 packed[4] = { 9, 9, 9, 9 };
    packAddress(text, packed);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(packed), 4), bytes);
}

void tst_NetworkSettings::namesAreCutToTheirFields_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("userBytes");
    QTest::addColumn<QByteArray>("passwordBytes");
    QTest::newRow("empty: zero-filled") << ""
                                        << "" << QByteArray(10, '\0') << QByteArray(14, '\0');
    // A name that fills its field leaves no room for a zero, so whoever reads the field must go by
    // its length of 10.
    QTest::newRow("11 bytes cut to 10, no terminator")
        << "abcdefghijk"
        << "p" << QByteArray("abcdefghij") << QByteArray("p").leftJustified(14, '\0');
    QTest::newRow("password cut to 14")
        << "admin"
        << "0123456789abcdef" << QByteArray("admin").leftJustified(10, '\0') << QByteArray("0123456789abcd");
    // Six letters of two bytes each make 12 bytes. The cut at 10 bytes keeps five letters,
    // although six characters would seem to fit.
    QTest::newRow("UTF-8 bytes count")
        << QString::fromUtf8("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9") << ""
        << QByteArray("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9") << QByteArray(14, '\0');
}

void tst_NetworkSettings::namesAreCutToTheirFields()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, userBytes);
    QFETCH(QByteArray, passwordBytes);
    OnlineDeviceInfo info = sample(2);
    info.userName = user;
    info.password = password;
    const KVNewDevInfoRequest request = packNewDevInfoRequest(info, info.address);
    // The length is given explicitly because a full field has no terminating zero to stop at.
    QCOMPARE(QByteArray(request.user, 10), userBytes);
    QCOMPARE(QByteArray(request.password, 14), passwordBytes);
}

// Compares by byte offset where it can, so a moved field or changed padding fails even if the
// member names still work.
void tst_NetworkSettings::requestCarriesTheRecord()
{
    OnlineDeviceInfo info = sample(2);
    info.address = QStringLiteral("10.4.0.30");
    info.webPort = QStringLiteral("8080");
    const KVNewDevInfoRequest request = packNewDevInfoRequest(info, QStringLiteral("10.4.0.3"));
    const QByteArray bytes(reinterpret_cast<const char*>(&request), sizeof request);
    QCOMPARE(bytes.left(16), QByteArray("12").leftJustified(16, '\0'));
    QCOMPARE(bytes.mid(40, 4), QByteArray("\x0a\x04\x00\x03", 4));
    QCOMPARE(bytes.mid(44, 4), QByteArray("\x0a\x04\x00\x1e", 4));
    QCOMPARE(bytes.mid(48, 4), QByteArray("\xff\xff\xff\x00", 4));
    QCOMPARE(bytes.mid(52, 4), QByteArray("\x0a\x04\x00\x01", 4));
    QCOMPARE(bytes.mid(56, 4), QByteArray("\x01\x02\x03\x04", 4));
    QCOMPARE(bytes.mid(60, 4), QByteArray("\x05\x06\x07\x08", 4));
    QCOMPARE(request.mediaPort, quint16(9000));
    QCOMPARE(request.webPort, quint16(8080));
    // Four bytes between the ports and the extra values that have to go out as zeros.
    QCOMPARE(bytes.mid(68, 4), QByteArray(4, '\0'));
    QCOMPARE(request.extraValue1, -7);
    QCOMPARE(request.extraValue2, 70000);
    QCOMPARE(bytes.mid(80, 36), QByteArray("02:4B:56:00:04:03").leftJustified(36, '\0'));
}

// Opens the dialog once per mode. Only the address edit depends on the mode; gateway and mask are
// disabled in all four.
void tst_NetworkSettings::addressOnlyEditableInModeTwo()
{
    for (int mode : { 0, 1, 2, 3 }) {
        OnlineDeviceInfo info = sample(mode);
        widget_device_modify body(nullptr, &info);
        auto* address = part<QLineEdit>(&body, QStringLiteral("m_EditIP"));
        QCOMPARE(address->text(), QStringLiteral("10.4.0.3"));
        QCOMPARE(address->isEnabled(), mode == 2);
        QVERIFY(!part<QLineEdit>(&body, QStringLiteral("m_EditGateWay"))->isEnabled());
        QVERIFY(!part<QLineEdit>(&body, QStringLiteral("m_EditNetMask"))->isEnabled());
        QCOMPARE(part<QLineEdit>(&body, QStringLiteral("m_EditMediaPort"))->text(), QStringLiteral("9000"));
        QCOMPARE(part<QLineEdit>(&body, QStringLiteral("m_EditWebPort"))->text(), QStringLiteral("80"));
        QVERIFY(part<QLineEdit>(&body, QStringLiteral("m_EditName"))->text().isEmpty());
        // The text of m_EditName ends up in the record's userName.
        part<QLineEdit>(&body, QStringLiteral("m_EditName"))->setText(QStringLiteral("admin"));
        part<QLineEdit>(&body, QStringLiteral("m_EditMediaPort"))->setText(QStringLiteral("9100"));
        QSignalSpy clicked(&body, &widget_device_modify::ModifyClicked);
        part<QPushButton>(&body, QStringLiteral("m_btnModify"))->click();
        QCOMPARE(clicked.size(), 1);
        // The signal hands over the very record the dialog was given, not a copy, so the edited
        // values can be read from info right after the click.
        QCOMPARE(clicked.first().at(0).value<void*>(), static_cast<void*>(&info));
        QCOMPARE(info.port, quint16(9100));
        QCOMPARE(info.userName, QStringLiteral("admin"));
        if (mode != 2) {
            // The unchanged address goes out twice.
            const KVNewDevInfoRequest request = packNewDevInfoRequest(info, QStringLiteral("10.4.0.3"));
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(request.currentAddress), 4),
                QByteArray(reinterpret_cast<const char*>(request.newAddress), 4));
        }
    }
}

void tst_NetworkSettings::checksStopAtTheFirstBadAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("webPort");
    QTest::addColumn<int>("text");
    QTest::newRow("address") << "10.4.0.256"
                             << "10.4.0.1"
                             << "255.255.255.0"
                             << "80" << 1769;
    // Also shows that leading zeros are accepted in the address. The gateway 10.4.1 has three
    // parts: packAddress would fill it up with a zero, but the dialog refuses it.
    QTest::newRow("gateway, after a good address") << "010.004.000.031"
                                                   << "10.4.1"
                                                   << "255.255.255.0"
                                                   << "80" << 1770;
    // The trailing space alone makes the mask bad. The good address and gateway differ from those
    // in sample(), so a partly stored entry would be noticed.
    QTest::newRow("mask, after a good address and gateway") << "10.4.0.31"
                                                            << "10.4.0.9"
                                                            << "255.255.255.0 "
                                                            << "80" << 1771;
    QTest::newRow("port, after good addresses") << "10.4.0.31"
                                                << "10.4.0.9"
                                                << "255.255.0.0"
                                                << "0" << 9741;
}

void tst_NetworkSettings::checksStopAtTheFirstBadAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, gateway);
    QFETCH(QString, mask);
    QFETCH(QString, webPort);
    QFETCH(int, text);
    OnlineDeviceInfo info = sample(2);
    // The dialog works on info itself, so a copy is needed to tell whether a refused entry changed
    // anything.
    const OnlineDeviceInfo before = info;
    {
        // The inner block destroys the dialog before the record is compared, so a write made while
        // closing would be caught too.
        widget_device_modify body(nullptr, &info);
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        part<QLineEdit>(&body, QStringLiteral("m_EditIP"))->setText(address);
        // Gateway and mask are disabled for typing, but setText() still works on a disabled edit.
        part<QLineEdit>(&body, QStringLiteral("m_EditGateWay"))->setText(gateway);
        part<QLineEdit>(&body, QStringLiteral("m_EditNetMask"))->setText(mask);
        part<QLineEdit>(&body, QStringLiteral("m_EditWebPort"))->setText(webPort);
        QSignalSpy clicked(&body, &widget_device_modify::ModifyClicked);
        body.Modify();
        QCOMPARE(clicked.size(), 0);
        // The port refusal appears as a tooltip at the edit, the address refusals as popup notes.
        // Both are waited for, as they may need a turn of the event loop.
        if (text == 9741)
            QTRY_COMPARE(QToolTip::text(), KVLanguage::text(text));
        else
            QTRY_VERIFY(shownNotes().contains(KVLanguage::text(text)));
        // The user gives up after the refusal.
        body.cancel();
    }
    // The found record is exactly as it was: no field of the refused entry reached it.
    QCOMPARE(info.address, before.address);
    QCOMPARE(info.gateway, before.gateway);
    QCOMPARE(info.netMask, before.netMask);
    QCOMPARE(info.webPort, before.webPort);
    QCOMPARE(info.port, before.port);
    QCOMPARE(info.userName, before.userName);
    QCOMPARE(info.password, before.password);
}

void tst_NetworkSettings::portsMustBeUsable_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // Cut to 16 bits, 70000 would become 4464 and look like a usable port, so the range has to be
    // checked before the conversion.
    QTest::newRow("web port beyond 16 bits") << "m_EditWebPort"
                                             << "70000";
    QTest::newRow("web port 0") << "m_EditWebPort"
                                << "0";
    QTest::newRow("web port not a number") << "m_EditWebPort"
                                           << "eighty";
    QTest::newRow("media port empty") << "m_EditMediaPort"
                                      << "";
    // -1 and 65536 are the nearest values outside the range; cut to 16 bits they would turn into
    // 65535 and 0.
    QTest::newRow("media port negative") << "m_EditMediaPort"
                                         << "-1";
    QTest::newRow("media port 65536") << "m_EditMediaPort"
                                      << "65536";
}

void tst_NetworkSettings::portsMustBeUsable()
{
    // The object name of the edit under test; the other port keeps its good value from sample().
    QFETCH(QString, field);
    QFETCH(QString, text);
    OnlineDeviceInfo info = sample(2);
    widget_device_modify body(nullptr, &info);
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    auto* edit = part<QLineEdit>(&body, field);
    edit->setText(text);
    QSignalSpy clicked(&body, &widget_device_modify::ModifyClicked);
    body.Modify();
    QCOMPARE(clicked.size(), 0);
    // The refusal puts the focus on the offending edit, so the user can correct it at once.
    QCOMPARE(body.focusWidget(), edit);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), KVLanguage::text(9741));
    QCOMPARE(info.port, quint16(9000));
    QCOMPARE(info.webPort, QStringLiteral("80"));
    // The edges are usable.
    edit->setText(QStringLiteral("65535"));
    // The same dialog accepts the corrected value. The spy has been counting since before the
    // refusal, so one signal in total belongs to this second try.
    body.Modify();
    QCOMPARE(clicked.size(), 1);
}

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included below.
QTEST_MAIN(tst_NetworkSettings)
#include "tst_networksettings.moc"
