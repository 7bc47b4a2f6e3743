/*
 * Checks a control panel of twelve icon buttons: which ones appear per edition, which signal a
 * click sends, which description hovering puts in the info label, and how caption and icon are
 * sized. It also checks how a program name is cut from a path. The expected strings are looked up
 * by number in the loaded language, so initTestCase has to succeed before any data function or
 * test runs. Tests that need a panel build their own, while the edition flags live in one shared
 * settings object that cleanup puts back.
 */
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "mainwindow/kvexecutablename.h"
#include "mainwindow/kvtoolbutton.h"
#include "mainwindow/toolbutton.h"
#include "mainwindow/widget_controlpanel.h"

#include "kvtestsupport.h"

#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

enum class Edition { Pellundra, Obrant, Tamsel, Kestrin, Fostrel };

// Writes all five flags on each call, so exactly one is true afterwards, whatever an earlier test
// left behind.
void selectEdition(KVAppSettings* settings, Edition edition)
{
    settings->isObrant = edition == Edition::Obrant;
    settings->isTamsel = edition == Edition::Tamsel;
    settings->isKestrin = edition == Edition::Kestrin;
    settings->isFostrel = edition == Edition::Fostrel;
    settings->isPellundra = edition == Edition::Pellundra;
}

// The grid as the user sees it: per row the captions of the shown buttons, left to right.
QStringList shownRows(Widget_ControlPanel& panel)
{
    auto* grid = panel.findChild<QGridLayout*>();
    QStringList rows;
    if (!grid)
        return rows;
    // Cells that are empty, hold something other than a KVToolButton, or hold a hidden button add
    // nothing, so a gap within a row does not show in the result.
    for (int row = 0; row < grid->rowCount(); ++row) {
        QStringList captions;
        for (int column = 0; column < grid->columnCount(); ++column) {
            QLayoutItem* item = grid->itemAtPosition(row, column);
            auto* button = item ? qobject_cast<KVToolButton*>(item->widget()) : nullptr;
            // isVisibleTo asks whether the button would show if the panel did, so the answer does
            // not depend on the panel being on screen.
            if (button && button->isVisibleTo(&panel))
                captions << button->caption()->text();
        }
        rows << captions.join(QLatin1Char('|'));
    }
    // Only trailing empty rows go. An empty row between filled ones stays as an empty string and
    // makes the comparison fail.
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

// Builds one expected row in the format of shownRows: texts({ 906, 907 }) gives the two captions
// joined by '|'.
QString texts(std::initializer_list<int> numbers)
{
    QStringList list;
    for (int number : numbers)
        list << KVLanguage::text(number);
    return list.join(QLatin1Char('|'));
}

// Delivers the event synchronously without moving the real pointer, so the info label can be read
// right after the call and the panel need not be shown.
void enter(ToolButton* button)
{
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(button, &event);
}

} // namespace

// Lets Edition be a test data column. The macro specialises a Qt template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Edition)

class tst_WidgetControlPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void buttonsShownByEdition_data();
    void buttonsShownByEdition();
    void clickEmitsItsRequest_data();
    void clickEmitsItsRequest();
    void enteringButtonShowsItsDescription_data();
    void enteringButtonShowsItsDescription();
    void accountsDescriptionNamesTheProgram();
    void sameCaptionSharesTheFirstDescription();
    void captionSitsUnderIconAtIconWidth();
    void executableBaseName_data();
    void executableBaseName();
    void screenshot();

private:
    // Set once in initTestCase and used by cleanup after every test, so it must stay valid for the
    // whole run.
    KVAppSettings* m_settings = nullptr;
};

void tst_WidgetControlPanel::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
    // Stops the run if the language did not load; otherwise comparisons between two empty texts
    // could pass without proving anything.
    QVERIFY(!KVLanguage::text(931).isEmpty());
    m_settings = KvTest::setUpClient();
    QVERIFY(m_settings);
}

// Runs after every data row, also when a check failed, so an edition chosen by one row cannot leak
// into the next test.
void tst_WidgetControlPanel::cleanup()
{
    selectEdition(m_settings, Edition::Pellundra);
}

void tst_WidgetControlPanel::buttonsShownByEdition_data()
{
    QTest::addColumn<Edition>("edition");
    QTest::addColumn<QStringList>("rows");

    const QStringList full { texts({ 906, 907, 912, 908 }), texts({ 909, 913, 911, 914 }),
        texts({ 915, 916, 917, 910 }) };
    // The reduced set lacks 914 to 917, and 910 moves up from the end of the third row to the end
    // of the second, leaving eight buttons in two rows.
    const QStringList reduced { texts({ 906, 907, 912, 908 }), texts({ 909, 913, 911, 910 }) };
    QTest::newRow("Pellundra") << Edition::Pellundra << full;
    QTest::newRow("Fostrel") << Edition::Fostrel << full;
    QTest::newRow("Obrant") << Edition::Obrant << reduced;
    QTest::newRow("Tamsel") << Edition::Tamsel << reduced;
    QTest::newRow("Kestrin") << Edition::Kestrin << reduced;
}

void tst_WidgetControlPanel::buttonsShownByEdition()
{
    QFETCH(Edition, edition);
    QFETCH(QStringList, rows);
    // The edition is set before the panel is built, so the panel finds it in place from its
    // constructor on.
    selectEdition(m_settings, edition);
    Widget_ControlPanel panel;
    panel.show();
    QCOMPARE(shownRows(panel), rows);
    // Every edition reaches the device list from here.
    QVERIFY(panel.buttons().at(4)->isVisibleTo(&panel));
    QCOMPARE(panel.objectName(), QStringLiteral("widget_controlpanel"));
    QCOMPARE(panel.infoLabel()->text(), KVLanguage::text(918));
}

void tst_WidgetControlPanel::clickEmitsItsRequest_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("signal");
    // Ordered by index in buttons(), which is not the grid order: the log button has index 2 but
    // stands fourth in the first row.
    const char* const requests[] = {
        SIGNAL(mainviewRequest()),
        SIGNAL(playbackRequest()),
        SIGNAL(logRequest()),
        SIGNAL(accountRequest()),
        SIGNAL(deviceRequest()),
        SIGNAL(systemRequest()),
        SIGNAL(importRequest()),
        SIGNAL(fileRequest()),
        SIGNAL(eMapRequest()),
        SIGNAL(localPlayBackRequest()),
        SIGNAL(localRecordScheduleReq()),
        SIGNAL(AlarmConfigReq()),
    };
    for (int i = 0; i < 12; ++i)
        QTest::addRow("button %d", i + 1) << i << QByteArray(requests[i]);
}

void tst_WidgetControlPanel::clickEmitsItsRequest()
{
    QFETCH(int, index);
    QFETCH(QByteArray, signal);
    Widget_ControlPanel panel;
    QSignalSpy wanted(&panel, signal.constData());
    QList<QSignalSpy*> others;
    // A failing QCOMPARE returns from the function early, so the spies are freed by a guard. It is
    // declared after the panel and therefore runs while the panel still exists.
    auto deleteSpies = qScopeGuard([&] { qDeleteAll(others); });
    // Starting at methodOffset leaves out signals inherited from the base classes.
    for (int method = panel.metaObject()->methodOffset(); method < panel.metaObject()->methodCount();
         ++method) {
        const QMetaMethod meta = panel.metaObject()->method(method);
        // SIGNAL() puts a "2" before the signature, so "2" + "logRequest()" equals
        // SIGNAL(logRequest()), and that signal is kept out of the others.
        if (meta.methodType() == QMetaMethod::Signal && QByteArray("2") + meta.methodSignature() != signal)
            others << new QSignalSpy(&panel, meta);
    }
    // Twelve own signals less the wanted one. A signal added to the panel fails here until the
    // table above covers it.
    QCOMPARE(others.size(), 11);

    panel.buttons().at(index)->button()->click();
    QCOMPARE(wanted.count(), 1);
    for (QSignalSpy* spy : others)
        QCOMPARE(spy->count(), 0);
}

void tst_WidgetControlPanel::enteringButtonShowsItsDescription_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("info");
    // The numbers follow the index up to 929 at index 10; the last button takes 931, not 930.
    const int infos[] = { 919, 920, 921, 922, 923, 924, 925, 926, 927, 928, 929, 931 };
    for (int i = 0; i < 12; ++i)
        QTest::addRow("button %d", i + 1) << i << infos[i];
}

void tst_WidgetControlPanel::enteringButtonShowsItsDescription()
{
    QFETCH(int, index);
    QFETCH(int, info);
    Widget_ControlPanel panel;
    // Start from another description, so that a button that changes nothing is caught.
    enter(panel.buttons().at(index == 0 ? 1 : 0)->button());
    enter(panel.buttons().at(index)->button());
    QString expected = KVLanguage::text(info);
    // Text 922, for the accounts button at index 3, carries a placeholder for the program's name.
    if (info == 922)
        expected = expected.arg(kvExecutableBaseName());
    QCOMPARE(panel.infoLabel()->text(), expected);

    // Leaving keeps the text.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(panel.buttons().at(index)->button(), &leave);
    QCOMPARE(panel.infoLabel()->text(), expected);
}

void tst_WidgetControlPanel::accountsDescriptionNamesTheProgram()
{
    Widget_ControlPanel panel;
    enter(panel.buttons().at(3)->button());
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QVERIFY(!name.isEmpty());
    QVERIFY2(panel.infoLabel()->text().contains(name), qPrintable(panel.infoLabel()->text()));
    QVERIFY(!panel.infoLabel()->text().contains(QLatin1String("%1")));
}

// The description is found through the button's current caption, not its index: with caption 908
// the button at index 8 shows 921, the text of index 2. A caption that matches nothing empties the
// label.
void tst_WidgetControlPanel::sameCaptionSharesTheFirstDescription()
{
    Widget_ControlPanel panel;
    // As when the language file gives the e-map button the caption of the log button.
    panel.buttons().at(8)->setText(KVLanguage::text(908));
    enter(panel.buttons().at(8)->button());
    QCOMPARE(panel.infoLabel()->text(), KVLanguage::text(921));

    panel.buttons().at(8)->setText(QStringLiteral("no such caption"));
    enter(panel.buttons().at(8)->button());
    QCOMPARE(panel.infoLabel()->text(), QString());
}

void tst_WidgetControlPanel::captionSitsUnderIconAtIconWidth()
{
    Widget_ControlPanel panel;
    for (KVToolButton* button : panel.buttons()) {
        QCOMPARE(button->button()->iconSize(), QSize(80, 80));
        QCOMPARE(button->caption()->width(), 80);
        // Width and minimum width both equal the icon width, so a long caption has to wrap.
        QCOMPARE(button->caption()->minimumWidth(), 80);
        QVERIFY(button->caption()->wordWrap());
        QCOMPARE(button->button()->objectName(), QStringLiteral("kvtoolbutton"));
        QCOMPARE(button->button()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(button->button()->text(), button->caption()->text());
        QVERIFY(!button->button()->icon().isNull());
        // Drawn at the button's size, not a tree line's picture left small in the middle.
        QVERIFY2(button->button()->icon().actualSize(QSize(80, 80)) == QSize(80, 80),
            qPrintable(button->caption()->text()));
    }
}

void tst_WidgetControlPanel::executableBaseName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("windows program") << "C:/Program Files/Orvik/Client.exe"
                                     << "Client";
    QTest::newRow("no ending") << "/opt/orvik/Orvik"
                               << "Orvik";
    // Removing ".exe" is case-sensitive, so ".EXE" stays in the name.
    QTest::newRow("capital ending kept") << "/opt/orvik/Client.EXE"
                                         << "Client.EXE";
    QTest::newRow("every occurrence removed") << "/x/a.exe.b.exe"
                                              << "a.b";
    QTest::newRow("folder ending ignored") << "/x.exe/Client"
                                           << "Client";
    QTest::newRow("no folder") << "Client.exe"
                               << "Client";
}

void tst_WidgetControlPanel::executableBaseName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(kvExecutableBaseName(path), name);
}

// Writes a picture instead of comparing one, and is skipped when the variable is unset or empty.
// The folder must already exist, as saving does not create it.
void tst_WidgetControlPanel::screenshot()
{
    const QString folder = qEnvironmentVariable("KV_SHOTS_DIR");
    if (folder.isEmpty())
        QSKIP("KV_SHOTS_DIR names the folder to write into");
    QFile styleSheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    QVERIFY(styleSheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    // The style sheet applies to the whole application, so it is cleared even when a later check
    // returns early. Being declared before the panel, the guard runs after the panel is gone.
    auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    Widget_ControlPanel panel;
    panel.resize(900, 650);
    panel.show();
    // The grab waits until the window is exposed, so that it has been laid out at the size set
    // above.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    enter(panel.buttons().at(3)->button());
    QVERIFY(panel.grab().save(QDir(folder).filePath(QStringLiteral("h10-controlpanel.png"))));
}

// Supplies main() and the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_WidgetControlPanel)
#include "tst_widget_controlpanel.moc"
