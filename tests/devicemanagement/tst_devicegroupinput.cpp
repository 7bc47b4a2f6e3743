/*
 * Checks the dialog body that asks for a name, first standing alone with its size, texts and
 * buttons, then inside a real Dialog_Base shell that runs modally. The modal tests share one
 * helper, which opens the shell, lets a callback type and click from inside the event loop, and
 * fetches the name afterwards if the shell was accepted. The language file is loaded before the
 * tests run, because expected label and button texts are looked up by number.
 */
#include "common/kvlanguage.h"
#include "devicemanagement/widget_device_group_input.h"
#include "kvtestsupport.h"
#include "widgets/dialog_base.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

class tst_DeviceGroupInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void showsTheTextsAndTheInitialName();
    void endsWithTheNameAsTyped_data();
    void endsWithTheNameAsTyped();
    void cancelEndsWithoutAName();

private:
    // Runs the dialog the way its callers do, with `act` run on the body once it is up.
    int run(const QString& initial, std::function<void(Widget_Device_Group_Input*)> act,
        std::unique_ptr<QString>* name);
};

void tst_DeviceGroupInput::initTestCase()
{
    KvTest::setUpClient();
    KVLanguage::create(QDir(KvTest::programFolder()).filePath(QStringLiteral("Language/ENU.xml")));
}

// Returns the shell's result code and leaves `*name` untouched unless that code is Accept, so a
// caller can tell "no name" from an empty one.
int tst_DeviceGroupInput::run(const QString& initial, std::function<void(Widget_Device_Group_Input*)> act,
    std::unique_ptr<QString>* name)
{
    auto* body = new Widget_Device_Group_Input(initial);
    Dialog_Base shell(body, QStringLiteral("Title"), nullptr);
    shell.raise();
    shell.activateWindow();
    body->focusNameEdit();
    // exec() blocks in its own event loop, so the action has to be queued before it; the zero
    // timer fires once that loop runs. With body as context object, the call is dropped if body is
    // destroyed first.
    QTimer::singleShot(0, body, [body, act] { act(body); });
    const int result = shell.exec();
    if (result == Accept)
        *name = Widget_Device_Group_Input::takeName(shell);
    return result;
}

void tst_DeviceGroupInput::showsTheTextsAndTheInitialName()
{
    Widget_Device_Group_Input body(QStringLiteral("Front door, north side"));
    QCOMPARE(body.size(), QSize(315, 125));
    QCOMPARE(body.minimumSize(), body.maximumSize());
    auto* edit = body.findChild<QLineEdit*>(QStringLiteral("lineedit"));
    QVERIFY(edit);
    QCOMPARE(edit->text(), QStringLiteral("Front door, north side"));
    QCOMPARE(body.findChild<QLabel*>()->text(), KVLanguage::text(969));
    QStringList buttons;
    for (const QPushButton* button : body.findChildren<QPushButton*>(QStringLiteral("pushbutton")))
        buttons << button->text();
    QCOMPARE(buttons, QStringList({ KVLanguage::text(1490), KVLanguage::text(1488) }));
}

void tst_DeviceGroupInput::endsWithTheNameAsTyped_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("typed"); // null: left as it was
    QTest::addColumn<bool>("byReturn");
    QTest::addColumn<QString>("name");
    QTest::newRow("initial name unchanged") << "Lobby" << QString() << false << "Lobby";
    QTest::newRow("spaces kept") << ""
                                 << "  Yard  " << false << "  Yard  ";
    // The "" here becomes an empty but non-null QString, unlike QString() in the first row, so the
    // field is cleared and nothing is typed into it.
    QTest::newRow("empty name") << "Lobby"
                                << "" << false << "";
    QTest::newRow("return confirms") << ""
                                     << "Gate" << true << "Gate";
}

void tst_DeviceGroupInput::endsWithTheNameAsTyped()
{
    QFETCH(QString, initial);
    QFETCH(QString, typed);
    QFETCH(bool, byReturn);
    QFETCH(QString, name);
    std::unique_ptr<QString> result;
    const int code = run(
        initial,
        [typed, byReturn](Widget_Device_Group_Input* body) {
            auto* edit = body->findChild<QLineEdit*>(QStringLiteral("lineedit"));
            if (!typed.isNull()) {
                edit->clear();
                QTest::keyClicks(edit, typed);
            }
            if (byReturn)
                QTest::keyClick(edit, Qt::Key_Return);
            else
                QTest::mouseClick(body->findChildren<QPushButton*>().first(), Qt::LeftButton);
        },
        &result);
    QCOMPARE(code, int(Accept));
    QVERIFY(result);
    // Checked apart from the text because a null and an empty QString compare equal, so the
    // comparison below would accept either.
    QVERIFY(!result->isNull());
    QCOMPARE(*result, name);
}

void tst_DeviceGroupInput::cancelEndsWithoutAName()
{
    std::unique_ptr<QString> result;
    const int code = run(
        QStringLiteral("Lobby"),
        [](Widget_Device_Group_Input* body) {
            QTest::mouseClick(body->findChildren<QPushButton*>().last(), Qt::LeftButton);
        },
        &result);
    QCOMPARE(code, int(Cancel));
    QVERIFY(!result);
}

QTEST_MAIN(tst_DeviceGroupInput)
#include "tst_devicegroupinput.moc"
