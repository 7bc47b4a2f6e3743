/*
 * Checks which answer the confirm box gives for each way of closing it, and that its size, text
 * wrapping, check box and style hold. The box is only a body: placed in a Dialog_Base shell, it
 * reports through the shell's exec(), 0 for yes and -1 for the other ways out. Buttons are found
 * by their texts, so the language table has to be loaded first, which initTestCase() does.
 */
#include "common/kvappinfo.h"
#include "common/kvlanguage.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include "kvtestsupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// One value for each way an operator can end the dialog. answers() turns it into the matching
// click, key press or close call.
enum class Answer {
    YesButton,
    CancelButton,
    ReturnKey,
    // Return is the key of the main block and Enter that of the number pad. Qt reports them as
    // different keys, so each needs its own row.
    EnterKey,
    EscapeKey,
    CloseButton,
    WindowClose,
    ReturnOnCancelButton
};

// Searches by text because both buttons carry the same object name. Returns null when no button
// has that text.
QPushButton* button(Widget_ConfirmBox* box, const QString& text)
{
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

// Lets the enum travel through the test table, which stores its values as QVariant. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(Answer)

class tst_ConfirmBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void answers_data();
    void answers();
    void formIsFixedAndNamedForTheStyleSheet();
    void longMessageWrapsWithoutWidening();
    void checkBoxOnlyOnRequest();
    void styleSheetShapesTheDialog();
};

void tst_ConfirmBox::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
    // These two entries are the texts of the yes and cancel buttons. Checked here so that a
    // missing language file shows up as such and not as a button that cannot be found.
    QVERIFY(!KVLanguage::text(1490).isEmpty());
    QVERIFY(!KVLanguage::text(1488).isEmpty());
}

void tst_ConfirmBox::cleanupTestCase()
{
    KVLanguage::release();
}

void tst_ConfirmBox::answers_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("expected");

    QTest::newRow("yes button") << Answer::YesButton << 0;
    QTest::newRow("return key") << Answer::ReturnKey << 0;
    QTest::newRow("enter key") << Answer::EnterKey << 0;
    QTest::newRow("cancel button") << Answer::CancelButton << -1;
    QTest::newRow("escape key") << Answer::EscapeKey << -1;
    QTest::newRow("title bar close") << Answer::CloseButton << -1;
    QTest::newRow("window close") << Answer::WindowClose << -1;
    // Return on a focused push button belongs to that button.
    QTest::newRow("return on cancel button") << Answer::ReturnOnCancelButton << -1;
}

void tst_ConfirmBox::answers()
{
    QFETCH(Answer, answer);
    QFETCH(int, expected);

    auto* box = new Widget_ConfirmBox(QStringLiteral("Delete the device?"));
    Dialog_Base shell(box, QStringLiteral("Question"), nullptr);
    QPushButton* yes = button(box, KVLanguage::text(1490));
    QPushButton* cancel = button(box, KVLanguage::text(1488));
    QVERIFY(yes && cancel);

    // A zero timer fires only once an event loop runs, so the answer is given inside exec() below,
    // with the dialog already open. The locals captured by reference are still alive then, since
    // exec() has not returned.
    QTimer::singleShot(0, &shell, [&] {
        switch (answer) {
        case Answer::YesButton:
            yes->click();
            break;
        case Answer::CancelButton:
            cancel->click();
            break;
        case Answer::ReturnKey:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case Answer::EnterKey:
            QTest::keyClick(box, Qt::Key_Enter);
            break;
        case Answer::EscapeKey:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        case Answer::CloseButton:
            // The close button belongs to the shell's title bar and not to the box, so it is
            // looked up in the shell.
            shell.findChild<QToolButton*>(QStringLiteral("toolbutton"))->click();
            break;
        case Answer::WindowClose:
            shell.close();
            break;
        case Answer::ReturnOnCancelButton:
            // Focus moves first: the same key that means yes for the box has to press cancel here.
            cancel->setFocus();
            QTest::keyClick(cancel, Qt::Key_Return);
            break;
        }
    });
    // Way out for an answer that does not close the dialog: after 10 seconds it ends with -99,
    // which no row expects, so the test fails instead of hanging. The qualified call goes past any
    // override of done() in the shell.
    QTimer::singleShot(10000, &shell, [&shell] { shell.QDialog::done(-99); });

    QCOMPARE(shell.exec(), expected);
    QCOMPARE(shell.m_pResult, nullptr);
}

void tst_ConfirmBox::formIsFixedAndNamedForTheStyleSheet()
{
    auto* box = new Widget_ConfirmBox(QStringLiteral("Sure?"));
    // Equal minimum and maximum sizes are what keep a layout or a long text from resizing the box.
    QCOMPARE(box->minimumSize(), QSize(330, 120));
    QCOMPARE(box->maximumSize(), QSize(330, 120));
    QCOMPARE(box->objectName(), QStringLiteral("Widget_ConfirmBox"));
    const auto buttons = box->findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 2);
    // A style sheet selects widgets by object name, so a changed name would lose its rules without
    // any error.
    for (QPushButton* b : buttons)
        QCOMPARE(b->objectName(), QStringLiteral("pushbutton"));

    Dialog_Base shell(box, QStringLiteral("Question"), nullptr);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QCOMPARE(box->size(), QSize(330, 120));
    // The shell adds 2 to the width and 32 to the height: 330 + 2 = 332 and 120 + 32 = 152.
    QCOMPARE(shell.size(), QSize(332, 152));
}

void tst_ConfirmBox::longMessageWrapsWithoutWidening()
{
    // Two copies of a long sentence, too much for a single line of the label.
    const QString message
        = QStringLiteral("The device and every channel, group placement and local recording "
                         "strategy that belongs to it will be removed from this computer. ")
              .repeated(2);
    auto* box = new Widget_ConfirmBox(message);
    Dialog_Base shell(box, QStringLiteral("Question"), nullptr);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    auto* label = box->findChild<QLabel*>(QStringLiteral("m_pMsg"));
    QVERIFY(label);
    QVERIFY(label->wordWrap());
    // Leaves at least 40 of the box's 330 pixels beside the text. A label that did not wrap would
    // ask for more.
    QVERIFY(label->width() <= 290);
    QCOMPARE(box->size(), QSize(330, 120));
}

void tst_ConfirmBox::checkBoxOnlyOnRequest()
{
    Widget_ConfirmBox plain(QStringLiteral("Sure?"));
    auto* hidden = plain.findChild<QCheckBox*>(QStringLiteral("checkBox"));
    // isHidden() is used because neither box is ever shown here: isVisible() would be false for
    // both, while isHidden() tells which check box was hidden on purpose.
    QVERIFY(hidden && hidden->isHidden());
    // Ticked by code in spite of being hidden, to show that isChecked() does not simply pass on
    // the widget's state.
    hidden->setChecked(true);
    // A box the operator never saw cannot report a tick.
    QVERIFY(!plain.isChecked());

    const QString text = QStringLiteral("Do not ask again");
    // The third argument asks for the check box and the fourth points to its text.
    Widget_ConfirmBox asking(QStringLiteral("Sure?"), nullptr, true, &text);
    auto* shown = asking.findChild<QCheckBox*>(QStringLiteral("checkBox"));
    QVERIFY(!shown->isHidden());
    QCOMPARE(shown->text(), text);
    QVERIFY(!asking.isChecked());
    shown->setChecked(true);
    QVERIFY(asking.isChecked());
}

void tst_ConfirmBox::styleSheetShapesTheDialog()
{
    QFile sheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    // The sheet applies to the whole application, so it is taken off again at the end; otherwise
    // it would also style dialogs of later tests.
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));

    auto* box = new Widget_ConfirmBox(QStringLiteral("Delete the selected device and its channels?"));
    Dialog_Base shell(box, KVLanguage::text(1490), nullptr);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    for (QPushButton* b : box->findChildren<QPushButton*>())
        QVERIFY(b->width() >= 75);
    // The sheet must not move the frame: still 330 x 120 inside a 332 x 152 shell.
    QCOMPARE(shell.size(), QSize(332, 152));

    // Two points are compared: the left edge at half height, which lies on the frame, and the
    // middle 20 pixels above the bottom, which lies on the body. In a picture of 332 x 152 these
    // are (0, 76) and (166, 132). Equal colours would mean that the sheet did not reach one of
    // them.
    const QImage image = shell.grab().toImage();
    // The 1-pixel frame and the body are painted by the sheet, in different colours.
    QVERIFY(
        image.pixelColor(0, image.height() / 2) != image.pixelColor(image.width() / 2, image.height() - 20));
    // Saves the picture for viewing when the variable names a folder. Without it nothing is
    // written, and the result of the test does not depend on it.
    const QString shots = qEnvironmentVariable("KV_SHOTS_DIR");
    if (!shots.isEmpty())
        image.save(shots + QStringLiteral("/confirmbox.png"));
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(tst_ConfirmBox)
#include "tst_confirmbox.moc"
