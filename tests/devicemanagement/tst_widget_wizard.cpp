/*
 * Tests the setup wizard in two ways: on its own, stepping with Next and Previous and comparing
 * the visible page, buttons, strip and header at each step, and inside a dialog shell, where each
 * way of closing it is tried. A client with one stored recorder is started before and stopped
 * after each test. Two smaller table-driven tests cover the program name in the welcome line and
 * the rule for opening the wizard at login. The group model is registered once up front, because
 * the wizard's import page and the ending test work on it.
 */
#include "devicepagefixture.h"

#include "devicemanagement/widget_wizard.h"
#include "devicemanagement/widget_wizard_1234.h"
#include "devicemanagement/widget_wizard_completed.h"
#include "devicemanagement/widget_wizard_first.h"
#include "devicemanagement/widget_wizard_importgroup.h"
#include "devicemanagement/widget_wizard_info.h"
#include "devicemanagement/widget_wizard_step.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

using namespace DevicePage;

namespace {

// Pictures for a person to look at, only when KV_SHOTS_DIR names a folder.
void shot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("KV_SHOTS_DIR");
    // An ordinary run without the variable writes no pictures.
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // The name is wrapped in a prefix and an ending: "wizard-import" is saved as
    // h1-wizard-import.png.
    widget->grab().save(QDir(folder).filePath(QStringLiteral("h1-%1.png").arg(name)));
}

void storeFleet()
{
    storeDevice("Yard", "10.4.0.3", 9000, "admin", "Nvr-pass1", 8);
}

// The strip as the user sees it: reached steps and passed arrows.
QList<bool> stripState(Widget_Wizard_Step* strip)
{
    // All numbers come first, then all arrows, so { true, false, false } means that the first
    // number is reached and nothing beyond it. A label without the property counts as false.
    QList<bool> state;
    for (QLabel* label : strip->numberLabels())
        state << label->property("reached").toBool();
    for (QLabel* label : strip->arrowLabels())
        state << label->property("passed").toBool();
    return state;
}

} // namespace

// The setup wizard's screens, buttons and ending, and when start-up opens it.
class tst_Widget_Wizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void buttonsStripAndHeaderFollowTheStep();
    void everyEndingIsCancelAndKeepsWhatWasAdded_data();
    void everyEndingIsCancelAndKeepsWhatWasAdded();
    void welcomeLineNamesTheProgram_data();
    void welcomeLineNamesTheProgram();
    void opensOnlyAtTheSuperUsersFirstLogin_data();
    void opensOnlyAtTheSuperUsersFirstLogin();

private:
    Client m_client;
};

void tst_Widget_Wizard::initTestCase()
{
    QVERIFY(Client::setUpOnce());
    // The shared group tree, as the program registers it.
    KVGroupsModel::registerService();
}

void tst_Widget_Wizard::cleanupTestCase()
{
    QKVAdapterRelease();
}

void tst_Widget_Wizard::init()
{
    QVERIFY(m_client.start({ storeFleet }));
}

void tst_Widget_Wizard::cleanup()
{
    m_client.stop();
}

// Goes from step 0 to 1 to 2 and back to 1, since the state on return has to match the first visit
// and not keep traces of the closing step.
void tst_Widget_Wizard::buttonsStripAndHeaderFollowTheStep()
{
    Widget_Wizard wizard;
    wizard.show();
    // isVisible() is true only while the window itself is shown, so the button checks below need
    // this wait.
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QCOMPARE(wizard.size(), QSize(900, 660));
    QStackedWidget* content = wizard.mainContent();
    Widget_Wizard_1234* steps = wizard.stepPage();
    // Reads the buttons afresh on each call, in the order previous, next, cancel.
    const auto buttons = [&] {
        return QList<bool> { wizard.previousButton()->isVisible(), wizard.nextButton()->isVisible(),
            wizard.cancelButton()->isVisible() };
    };

    // Welcome: Next and Cancel.
    QCOMPARE(content->currentWidget(), wizard.welcomePage());
    QCOMPARE(buttons(), QList<bool>({ false, true, true }));
    QCOMPARE(wizard.cancelButton()->text(), KVLanguage::text(1488));
    QVERIFY(wizard.welcomePage()->introLabel()->text().contains(KVLanguage::text(1190)));
    shot(&wizard, QStringLiteral("wizard-welcome"));

    // Import: Previous stays hidden; the strip and the header on their first step.
    QTest::mouseClick(wizard.nextButton(), Qt::LeftButton);
    QCOMPARE(wizard.step(), 1);
    // Two stacks are nested: the outer one switches from the welcome page to the step page once,
    // and the inner one then switches between the import and closing pages.
    QCOMPARE(content->currentWidget(), steps);
    QCOMPARE(steps->pages()->currentWidget(), steps->importPage());
    // The same pattern as on the welcome screen: there is no way back from the import page to the
    // welcome page.
    QCOMPARE(buttons(), QList<bool>({ false, true, true }));
    QCOMPARE(wizard.cancelButton()->text(), KVLanguage::text(1488));
    QCOMPARE(stripState(steps->stepStrip()), QList<bool>({ true, false, false }));
    QCOMPARE(steps->header()->titleLabel()->text(), KVLanguage::text(1208));
    QCOMPARE(steps->header()->infoLabel()->text(), KVLanguage::text(1210) + KVLanguage::text(1211));
    // Its dialogs open over the wizard.
    QCOMPARE(steps->importPage()->parentWindow(), steps);
    shot(&wizard, QStringLiteral("wizard-import"));

    // Closing: Previous shown, Next hidden, the third button finishes.
    QTest::mouseClick(wizard.nextButton(), Qt::LeftButton);
    QCOMPARE(wizard.step(), 2);
    QCOMPARE(steps->pages()->currentWidget(), steps->completedPage());
    QCOMPARE(buttons(), QList<bool>({ true, false, true }));
    // The same button as before with a different text; it still ends the wizard with Cancel, as
    // the ending test shows.
    QCOMPARE(wizard.cancelButton()->text(), KVLanguage::text(1188));
    QCOMPARE(stripState(steps->stepStrip()), QList<bool>({ true, true, true }));
    QCOMPARE(steps->header()->titleLabel()->text(), KVLanguage::text(1209));
    QCOMPARE(steps->header()->infoLabel()->text(), KVLanguage::text(1212));
    shot(&wizard, QStringLiteral("wizard-completed"));

    // Back to the import page, which keeps what it showed.
    const int cards = int(steps->importPage()->findChildren<QWidget*>().size());
    QTest::mouseClick(wizard.previousButton(), Qt::LeftButton);
    QCOMPARE(wizard.step(), 1);
    QCOMPARE(steps->pages()->currentWidget(), steps->importPage());
    QCOMPARE(buttons(), QList<bool>({ false, true, true }));
    QCOMPARE(wizard.cancelButton()->text(), KVLanguage::text(1488));
    QCOMPARE(stripState(steps->stepStrip()), QList<bool>({ true, false, false }));
    QCOMPARE(steps->header()->currentIndex(), 0);
    QCOMPARE(int(steps->importPage()->findChildren<QWidget*>().size()), cards);
}

void tst_Widget_Wizard::everyEndingIsCancelAndKeepsWhatWasAdded_data()
{
    // How often Next is clicked before the ending: 0 stays on the welcome screen, 1 reaches the
    // import screen, 2 the closing screen.
    QTest::addColumn<int>("nexts");
    QTest::addColumn<QString>("ending");

    QTest::newRow("cancel on the welcome screen") << 0 << "button";
    QTest::newRow("cancel on the import screen") << 1 << "button";
    QTest::newRow("finish on the closing screen") << 2 << "button";
    QTest::newRow("escape on the import screen") << 1 << "escape";
    QTest::newRow("title bar close on the closing screen") << 2 << "close";
}

void tst_Widget_Wizard::everyEndingIsCancelAndKeepsWhatWasAdded()
{
    QFETCH(int, nexts);
    QFETCH(QString, ending);

    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    // Queued before exec(), which blocks until the handler has closed the dialog.
    onNextDialog<Widget_Wizard>([nexts, ending, groups](Widget_Wizard* wizard, Dialog_Base* shell) {
        for (int i = 0; i < nexts; ++i)
            QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
        // What the user adds meanwhile is stored at once.
        groups->addGroup(QStringLiteral("Added meanwhile"));
        // Escape and close act on the dialog shell around the wizard, the third way on the
        // wizard's own button.
        if (ending == QLatin1String("escape"))
            QTest::keyClick(shell, Qt::Key_Escape);
        else if (ending == QLatin1String("close"))
            shell->closeDialog();
        else
            QTest::mouseClick(wizard->cancelButton(), Qt::LeftButton);
    });
    Dialog_Base dialog(new Widget_Wizard(nullptr), KVLanguage::text(1337), nullptr);
    // Even finishing returns Cancel, and no result object is left. A caller learns nothing from
    // the return value about what was added; that has to be read from the stored data.
    QCOMPARE(dialog.exec(), int(Cancel));
    QVERIFY(!dialog.m_pResult);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TGroup WHERE Name = 'Added meanwhile'")), 1);
    // The default group the import page made stays too.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TGroup")), 2);
}

void tst_Widget_Wizard::welcomeLineNamesTheProgram_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");

    QTest::newRow("Linux executable") << "/opt/kelvomar/bin/Orvik"
                                      << "Orvik";
    QTest::newRow("Windows executable") << "C:/Program Files/Orvik/Orvik.exe"
                                        << "Orvik";
    // The ending is matched by case: ".exe" is cut off, ".EXE" stays part of the name.
    QTest::newRow("other case of the ending") << "C:/Orvik/Orvik.EXE"
                                              << "Orvik.EXE";
    // Dots elsewhere are kept; cutting at the first or last dot would leave "orvik".
    QTest::newRow("dots in the name") << "/usr/bin/orvik.client"
                                      << "orvik.client";
}

void tst_Widget_Wizard::welcomeLineNamesTheProgram()
{
    QFETCH(QString, path);
    QFETCH(QString, name);

    QCOMPARE(Widget_Wizard_First::programName(path), name);
    // The page itself names this test's own executable.
    Widget_Wizard_First page;
    // Looks for the name within the longer welcome text. It is the name of the test executable, so
    // renaming that target breaks this check.
    QVERIFY(page.welcomeLabel()->text().contains(QStringLiteral("tst_widget_wizard")));
}

void tst_Widget_Wizard::opensOnlyAtTheSuperUsersFirstLogin_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("logins");
    QTest::addColumn<bool>("opens");

    // Both conditions are needed: a second login or another user type alone is enough to keep the
    // wizard closed.
    QTest::newRow("super user, first login") << int(KVUserType_Super) << 1 << true;
    QTest::newRow("super user, second login") << int(KVUserType_Super) << 2 << false;
    QTest::newRow("administrator, first login") << int(KVUserType_Administrator) << 1 << false;
    QTest::newRow("operator, first login") << int(KVUserType_Operator) << 1 << false;
}

void tst_Widget_Wizard::opensOnlyAtTheSuperUsersFirstLogin()
{
    QFETCH(int, type);
    QFETCH(int, logins);
    QFETCH(bool, opens);

    // Just the type and the number of logins are set, the two values this decision is tested on.
    KVUser user;
    user.Type = quint8(type);
    user.LoginTimes = logins;
    QCOMPARE(Widget_Wizard::opensAtLogin(&user), opens);
    // Without a user the answer is no, and the null pointer is not dereferenced.
    QVERIFY(!Widget_Wizard::opensAtLogin(nullptr));
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(tst_Widget_Wizard)
#include "tst_widget_wizard.moc"
