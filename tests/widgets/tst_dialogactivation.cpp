/*
 * Checks that a dialog passed to KvDialogActivation::activateWhenShown() is raised after it
 * appears and becomes the active window, with and without staying on top. Another window is made
 * active first, so the dialog has to take activation over.
 */
#include "raiseaftershowwatch.h"

#include "widgets/dialog_base.h"
#include "widgets/kvdialogactivation.h"
#include "widgets/widget_dialogbase.h"

#include <QTest>
#include <QTimer>

namespace {

class TestBody : public Widget_DialogBase
{
    Q_OBJECT

public:
    TestBody() { setFixedSize(300, 100); }
    void finish() { Q_EMIT doneRequest(Accept, nullptr); }
};

} // namespace

class tst_DialogActivation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dialogIsRaisedAndActiveOnceShown_data();
    void dialogIsRaisedAndActiveOnceShown();
};

void tst_DialogActivation::dialogIsRaisedAndActiveOnceShown_data()
{
    QTest::addColumn<bool>("stayOnTop");
    QTest::newRow("plain") << false;
    QTest::newRow("stays on top") << true;
}

void tst_DialogActivation::dialogIsRaisedAndActiveOnceShown()
{
    QFETCH(bool, stayOnTop);
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    RaiseAfterShowWatch watch;

    auto* body = new TestBody;
    Dialog_Base dialog(body, QStringLiteral("Question"), &other);
    dialog.setStayOnTop(stayOnTop);
    KvDialogActivation::activateWhenShown(&dialog);
    bool raised = false;
    bool active = false;
    // Runs inside the loop started by exec(). Outcomes are stored and verified later, because a
    // failing QVERIFY here would leave only the lambda and skip finish(), so the dialog would stay
    // open. Each wait ends after 5 seconds at most.
    QTimer::singleShot(0, &dialog, [&] {
        raised = QTest::qWaitFor([&] { return watch.raisedSinceShown(&dialog); }, 5000);
        active = QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 5000);
        body->finish();
    });
    QCOMPARE(dialog.exec(), int(Accept));
    QVERIFY(raised);
    QVERIFY(active);
}

QTEST_MAIN(tst_DialogActivation)
#include "tst_dialogactivation.moc"
