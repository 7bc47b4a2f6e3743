/*
 * Exercises the modal shell that wraps a body widget: how each way of ending it maps to the number
 * returned by exec(), and how the shell is sized, flagged, dragged and titled. The modal tests
 * mostly go through execWith(), which queues an action, enters exec() and hands back its result.
 * An action therefore runs while the dialog is open, and whatever it needs to report is stored in
 * locals that are checked after the loop has ended. A spy on sendCloseReq verifies that an ending
 * is announced exactly once.
 */
#include "common/kvappinfo.h"
#include "widgets/dialog_base.h"
#include "widgets/dialog_titlebar.h"
#include "widgets/widget_dialogbase.h"

#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// A body that ends its dialog on request, the way every dialog body does.
class TestBody : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit TestBody(QSize size = QSize(300, 100)) { setFixedSize(size); }
    void finish(ResultType r, QObject* result) { Q_EMIT doneRequest(r, result); }
};

// The first four come from the body through its doneRequest signal, the last three from the user
// or the window system acting on the shell.
enum class Ending {
    BodyAcceptWithObject,
    BodyAcceptNull,
    BodyYes,
    BodyCancel,
    CloseButton,
    EscapeKey,
    WindowClose
};

QToolButton* closeButtonOf(Dialog_Base& shell)
{
    // The search covers all descendants, so the button is found wherever it sits in the shell; it
    // depends on the object name alone.
    return shell.findChild<QToolButton*>(QStringLiteral("toolbutton"));
}

// Runs action once the shell's modal loop is running, then returns what exec() gave.
int execWith(Dialog_Base& shell, const std::function<void()>& action)
{
    // A zero timer fires only once an event loop runs, so it can be started before exec(). With
    // the shell as context, both timers lapse when the shell is destroyed.
    QTimer::singleShot(0, &shell, action);
    // A failing test must not hang in the loop: the shell is closed from outside after a while.
    QTimer::singleShot(10000, &shell, [&shell] { shell.QDialog::done(-99); });
    // The qualified call to QDialog::done() above skips any override in the shell, so even a shell
    // that refuses to close is ended. No test expects -99.
    return shell.exec();
}

// Sends the event straight to the widget, without moving the real pointer. The local position is
// worked out anew for each event, since the target may have moved with its window since the last
// one.
void sendMouse(QWidget* target, QEvent::Type type, QPoint globalPos, Qt::MouseButton button)
{
    const QPoint local = target->mapFromGlobal(globalPos);
    // Follows Qt's convention: a release no longer lists its button among those held, and a move
    // names no button of its own but still lists the held one.
    const Qt::MouseButtons held
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(local), QPointF(globalPos),
        type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

// Lets QVariant carry the enum, which the test table needs for addColumn() and QFETCH. The macro
// has to stand at global scope.
Q_DECLARE_METATYPE(Ending)

class tst_DialogBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void eachEndingGivesItsResult_data();
    void eachEndingGivesItsResult();
    void noCloseFlagRefusesEscapeAndWindowCloseOnly();
    void loopEndedFromOutsideIsARefusal_data();
    void loopEndedFromOutsideIsARefusal();
    void deletedWhileOpenIsARefusal();
    void plainBodyEndsOnlyByCloseOrReject();
    void fileDialogBodyEndsWithItsOwnResult_data();
    void fileDialogBodyEndsWithItsOwnResult();
    void shellWrapsBodyWithTitleBarAndFrame();
    void windowFlagsLeaveWindowManagerInCharge();
    void leftDragMovesByMouseTravel();
    void otherButtonsDoNotDrag();
    void titleStaysCentred_data();
    void titleStaysCentred();
    void shellOwnsBody();
};

void tst_DialogBase::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
}

void tst_DialogBase::eachEndingGivesItsResult_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("expected");

    // Accept gives 1, Yes gives 0 and every refusal gives -1, so a caller must not treat 0 as a
    // refusal here.
    QTest::newRow("body accepts with object") << Ending::BodyAcceptWithObject << 1;
    QTest::newRow("body accepts without object") << Ending::BodyAcceptNull << 1;
    QTest::newRow("body says yes") << Ending::BodyYes << 0;
    QTest::newRow("body cancels") << Ending::BodyCancel << -1;
    QTest::newRow("close button") << Ending::CloseButton << -1;
    QTest::newRow("escape key") << Ending::EscapeKey << -1;
    QTest::newRow("window close") << Ending::WindowClose << -1;
}

void tst_DialogBase::eachEndingGivesItsResult()
{
    QFETCH(Ending, ending);
    QFETCH(int, expected);

    auto* body = new TestBody;
    Dialog_Base shell(body, QStringLiteral("Title"), nullptr);
    QSignalSpy closing(&shell, &Dialog_Base::sendCloseReq);
    QObject result;
    // Only an accepted end may replace what the caller reads; a stale object must survive the rest.
    QObject stale;
    shell.m_pResult = &stale;

    const int r = execWith(shell, [&] {
        switch (ending) {
        case Ending::BodyAcceptWithObject:
            body->finish(Accept, &result);
            break;
        case Ending::BodyAcceptNull:
            body->finish(Accept, nullptr);
            break;
        case Ending::BodyYes:
            body->finish(Yes, &result);
            break;
        case Ending::BodyCancel:
            body->finish(Cancel, &result);
            break;
        case Ending::CloseButton:
            closeButtonOf(shell)->click();
            break;
        case Ending::EscapeKey:
            // The key goes to the body, not the shell. Qt hands a key that a widget leaves
            // unhandled on to its parent, and that is how the shell can learn of it.
            QTest::keyClick(body, Qt::Key_Escape);
            break;
        case Ending::WindowClose:
            shell.close();
            break;
        }
    });

    QCOMPARE(r, expected);
    QVERIFY(!shell.isVisible());
    QCOMPARE(closing.count(), 1);
    // Accepting overwrites m_pResult even when the new object is null. Yes and Cancel also pass an
    // object here, yet the old pointer has to stay.
    if (ending == Ending::BodyAcceptWithObject)
        QCOMPARE(shell.m_pResult, &result);
    else if (ending == Ending::BodyAcceptNull)
        QCOMPARE(shell.m_pResult, nullptr);
    else
        QCOMPARE(shell.m_pResult, &stale);
}

// With m_bNoClose set, Escape and close() must leave the shell visible without announcing
// anything, while the title bar's button still ends it with -1.
void tst_DialogBase::noCloseFlagRefusesEscapeAndWindowCloseOnly()
{
    auto* body = new TestBody;
    Dialog_Base shell(body, QStringLiteral("Locked"), nullptr);
    shell.m_bNoClose = true;
    QSignalSpy closing(&shell, &Dialog_Base::sendCloseReq);
    bool stayedOpen = false;

    const int r = execWith(shell, [&] {
        QTest::keyClick(body, Qt::Key_Escape);
        const bool afterEscape = shell.isVisible();
        const bool closed = shell.close();
        // Evaluated before the click below, because that click ends the dialog and emits the
        // signal. close() returns false when the close event was refused.
        stayedOpen = afterEscape && !closed && shell.isVisible() && closing.isEmpty();
        closeButtonOf(shell)->click();
    });

    QVERIFY(stayedOpen);
    QCOMPARE(r, -1);
    QCOMPARE(closing.count(), 1);
}

// Ways in which the modal loop stops although neither the body nor the user gave an answer.
enum class OutsideEnd { ApplicationQuits, ShellHidden };
Q_DECLARE_METATYPE(OutsideEnd)

void tst_DialogBase::loopEndedFromOutsideIsARefusal_data()
{
    QTest::addColumn<OutsideEnd>("end");
    // A stop signal ends every event loop the way the application's quit does.
    QTest::newRow("application quits") << OutsideEnd::ApplicationQuits;
    QTest::newRow("shell hidden") << OutsideEnd::ShellHidden;
}

void tst_DialogBase::loopEndedFromOutsideIsARefusal()
{
    QFETCH(OutsideEnd, end);
    auto* body = new TestBody;
    Dialog_Base shell(body, QStringLiteral("Question"), nullptr);
    QSignalSpy closing(&shell, &Dialog_Base::sendCloseReq);

    const int r = execWith(shell, [&] {
        if (end == OutsideEnd::ApplicationQuits)
            QCoreApplication::exit(0);
        else
            shell.hide();
    });
    if (end == OutsideEnd::ApplicationQuits) {
        // The quit stays pending for every later loop until an application loop has run.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        // The quit queued above ends this loop on its first pass, so the call returns at once and
        // the next test starts without a pending quit.
        QCoreApplication::exec();
    }

    // Neither ending supplies a result of its own, so exec() has to report a refusal, hide the
    // shell and still announce the end once.
    QCOMPARE(r, int(Cancel));
    QVERIFY(!shell.isVisible());
    QCOMPARE(closing.count(), 1);
}

void tst_DialogBase::deletedWhileOpenIsARefusal()
{
    auto* shell = new Dialog_Base(new TestBody, QStringLiteral("Question"), nullptr);
    QSignalSpy closing(shell, &Dialog_Base::sendCloseReq);
    // The shell is on the heap because it is destroyed while exec() is still on the stack. exec()
    // must not touch its members after the loop, and the test reads only the returned number and
    // the spy, which keeps its own record.
    QTimer::singleShot(0, shell, [shell] { delete shell; });
    QCOMPARE(shell->exec(), int(Cancel));
    QCOMPARE(closing.count(), 1);
}

void tst_DialogBase::plainBodyEndsOnlyByCloseOrReject()
{
    auto* body = new QLabel(QStringLiteral("plain"));
    body->resize(200, 80);
    Dialog_Base shell(body, QStringLiteral("Plain"), nullptr);
    // A QLabel has no doneRequest signal, so only the shell can end the dialog. The same shell is
    // run twice, which also shows that it can be opened again after a refusal.
    QCOMPARE(execWith(shell, [&] { QTest::keyClick(body, Qt::Key_Escape); }), -1);
    QCOMPARE(execWith(shell, [&] { closeButtonOf(shell)->click(); }), -1);
}

void tst_DialogBase::fileDialogBodyEndsWithItsOwnResult_data()
{
    QTest::addColumn<int>("fileDialogResult");
    QTest::newRow("accepted") << 1;
    // A file dialog's number is passed on unchanged, so rejecting it gives 0 and not the -1 that
    // other bodies give on refusal.
    QTest::newRow("rejected") << 0;
}

void tst_DialogBase::fileDialogBodyEndsWithItsOwnResult()
{
    QFETCH(int, fileDialogResult);
    auto* files = new QFileDialog;
    Dialog_Base shell(files, QStringLiteral("Open"), nullptr);
    QSignalSpy closing(&shell, &Dialog_Base::sendCloseReq);
    QSize shownSize;

    const int r = execWith(shell, [&] {
        shownSize = files->size();
        // done() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual and still reaches the file dialog's own version.
        static_cast<QDialog*>(files)->done(fileDialogResult);
    });

    // The size was taken while the dialog was open, so it is the one the shell gave the file
    // dialog for display.
    QCOMPARE(shownSize, QSize(590, 365));
    QCOMPARE(r, fileDialogResult);
    QCOMPARE(closing.count(), 1);
    QCOMPARE(shell.m_pResult, nullptr);
}

void tst_DialogBase::shellWrapsBodyWithTitleBarAndFrame()
{
    auto* body = new TestBody(QSize(330, 120));
    Dialog_Base shell(body, QStringLiteral("Sized"), nullptr);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    // 30-pixel title bar above the body and the 1-pixel frame on every side.
    QCOMPARE(shell.size(), QSize(332, 152));
    QCOMPARE(shell.bodyWidget(), body);
    QCOMPARE(body->geometry().topLeft(), QPoint(1, 31));
    QCOMPARE(shell.objectName(), QStringLiteral("dialog_base"));
    QCOMPARE(shell.windowTitle(), QStringLiteral("Sized"));
    QVERIFY(!shell.windowIcon().isNull());
}

void tst_DialogBase::windowFlagsLeaveWindowManagerInCharge()
{
    Dialog_Base shell(new TestBody, QStringLiteral("Flags"), nullptr);
    const Qt::WindowFlags base = Qt::Tool | Qt::FramelessWindowHint;
    // Whole flag sets are compared, so an additional flag would fail as well. A new shell stays on
    // top by default, and setStayOnTop() may change that one hint only.
    QCOMPARE(shell.windowFlags(), base | Qt::WindowStaysOnTopHint);
    shell.setStayOnTop(false);
    QCOMPARE(shell.windowFlags(), base);
    shell.setStayOnTop(true);
    QCOMPARE(shell.windowFlags(), base | Qt::WindowStaysOnTopHint);
    QVERIFY(!shell.windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
    QVERIFY(!shell.m_bNoClose);
    QCOMPARE(shell.m_pResult, nullptr);
}

void tst_DialogBase::leftDragMovesByMouseTravel()
{
    Dialog_Base shell(new TestBody, QStringLiteral("Drag"), nullptr);
    shell.move(100, 100);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    auto* bar = shell.findChild<Dialog_TitleBar*>();
    QVERIFY(bar);
    // Read after the window is exposed, because a window manager may place it elsewhere than the
    // position asked for.
    const QPoint start = shell.pos();
    const QPoint grab = bar->mapToGlobal(QPoint(10, 10));

    sendMouse(bar, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseMove, grab + QPoint(7, 3), Qt::LeftButton);
    sendMouse(bar, QEvent::MouseMove, grab + QPoint(30, -12), Qt::LeftButton);
    sendMouse(bar, QEvent::MouseButtonRelease, grab + QPoint(30, -12), Qt::LeftButton);
    // Travel counts from the press, not from the previous move: the window ends at (30, -12),
    // whereas adding up both moves would give (37, -9).
    QCOMPARE(shell.pos(), start + QPoint(30, -12));

    // After the release further moves do nothing.
    sendMouse(bar, QEvent::MouseMove, grab + QPoint(80, 80), Qt::NoButton);
    QCOMPARE(shell.pos(), start + QPoint(30, -12));
}

void tst_DialogBase::otherButtonsDoNotDrag()
{
    Dialog_Base shell(new TestBody, QStringLiteral("Drag"), nullptr);
    shell.move(100, 100);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    auto* bar = shell.findChild<Dialog_TitleBar*>();
    const QPoint start = shell.pos();
    const QPoint grab = bar->mapToGlobal(QPoint(10, 10));
    sendMouse(bar, QEvent::MouseButtonPress, grab, Qt::RightButton);
    sendMouse(bar, QEvent::MouseMove, grab + QPoint(40, 40), Qt::RightButton);
    sendMouse(bar, QEvent::MouseButtonRelease, grab + QPoint(40, 40), Qt::RightButton);
    // The same press, move and release with the right button must leave the window where it was.
    QCOMPARE(shell.pos(), start);
}

void tst_DialogBase::titleStaysCentred_data()
{
    QTest::addColumn<int>("bodyWidth");
    QTest::newRow("wide") << 500;
    QTest::newRow("odd") << 331;
    QTest::newRow("narrower than the title") << 120;
}

void tst_DialogBase::titleStaysCentred()
{
    QFETCH(int, bodyWidth);
    Dialog_Base shell(new TestBody(QSize(bodyWidth, 60)), QStringLiteral("Centred"), nullptr);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    auto* bar = shell.findChild<Dialog_TitleBar*>();
    QLabel* title = nullptr;
    for (QLabel* label : bar->findChildren<QLabel*>()) {
        // The title bar may hold other labels, so the title is picked by its text.
        if (label->text() == QStringLiteral("Centred"))
            title = label;
    }
    QVERIFY(title);
    QCOMPARE(bar->width(), bodyWidth);
    QCOMPARE(bar->height(), 30);
    const int leftGap = title->x();
    // QRect::right() is x + width - 1, hence the extra 1. A title at x = 100 with width 131 in a
    // bar of 331 has right() = 230, and 331 - 230 - 1 = 100 equals the left gap.
    const int rightGap = bar->width() - title->geometry().right() - 1;
    // One pixel of difference is allowed, because an odd remainder cannot be split evenly.
    QVERIFY2(
        qAbs(leftGap - rightGap) <= 1, qPrintable(QStringLiteral("%1 vs %2").arg(leftGap).arg(rightGap)));
}

void tst_DialogBase::shellOwnsBody()
{
    QPointer<TestBody> body = new TestBody;
    {
        Dialog_Base shell(body, QStringLiteral("Owner"), nullptr);
        QCOMPARE(body->parentWidget(), &shell);
    }
    // QPointer becomes null when its object is destroyed, so this proves that the shell deleted
    // the body on leaving the scope.
    QVERIFY(body.isNull());
}

QTEST_MAIN(tst_DialogBase)
#include "tst_dialogbase.moc"
