#include "common/kvlanguage.h"
#include "kvtestsupport.h"
#include "remoteconfig/frame/paramdlg.h"
#include "remoteconfig/frame/paramtracking.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace ParamTracking;

namespace {

// Counts the change events that reach it, as a page does.
class Page : public QWidget
{
public:
    explicit Page(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        // Page is a plain QWidget known to this test alone, so the object name is what lets the
        // controls recognise it as a page.
        setObjectName(QStringLiteral("pageWidget"));
    }
    int changes = 0;

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() == ParamChangedEventType)
            ++changes;
    }
};

// Stands for the widget around a page and counts the dirty events it receives. Its object name is
// the one the "body first" row uses to end the search for a page.
class Body : public QWidget
{
public:
    Body() { setObjectName(QStringLiteral("remotesetWidget")); }
    int dirty = 0;

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() == PageDirtyEventType)
            ++dirty;
    }
};

// The smallest concrete ParamDlg: load and save do nothing and return 0, which leaves the tracking
// of the base class to be tested.
class TestPage : public ParamDlg
{
public:
    explicit TestPage(QWidget* parent)
        : ParamDlg(parent)
    {
        setObjectName(QStringLiteral("pageWidget"));
    }
    int loadParams() override { return 0; }
    int saveParams() override { return 0; }
};

// Lets posted events arrive; the change events are posted, never sent.
void deliver()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

// The controls that mark a configuration page changed: only the user's own edits count.
class tst_ParamTracking : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void comboReportsTheUsersChoiceOnly();
    void checkBoxNeedsThePointerOverIt();
    void timeEditNeedsTheFocus();
    void sliderReportsUnderThePointerWhateverTheTracking();
    void nothingIsReportedWithoutAPageWithinTenParents_data();
    void nothingIsReportedWithoutAPageWithinTenParents();
    void lineEditKeepsToItsByteLimit_data();
    void lineEditKeepsToItsByteLimit();
    void pageMarksItselfDirtyAndTellsTheBody();
    void pageWithoutContextAllowsNothing();
};

void tst_ParamTracking::initTestCase()
{
    KvTest::setUpIdentity();
    // The byte limit test builds its expected hint from KVLanguage texts, so the language has to
    // exist before it runs.
    KVLanguage::create(QDir(KvTest::programFolder()).filePath(QStringLiteral("Language/ENU.xml")));
}

void tst_ParamTracking::init()
{
    // The state is shared by the whole process; without this, tracking, pointer flags and dirty
    // pages would carry over into the next test.
    paramTrackingState().clear();
}

void tst_ParamTracking::comboReportsTheUsersChoiceOnly()
{
    Page page;
    auto* combo = new ComboBox(&page);
    combo->addItems({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
    paramTrackingState().tracking = 1;
    // Qt emits activated() for a user's choice but not for setCurrentIndex(), so this change must
    // not count even with tracking on.
    combo->setCurrentIndex(2);
    deliver();
    QCOMPARE(page.changes, 0);
    emit combo->activated(1); // what a choice from the list emits
    deliver();
    QCOMPARE(page.changes, 1);
    paramTrackingState().tracking = 0;
    emit combo->activated(0);
    deliver();
    QCOMPARE(page.changes, 1);
}

void tst_ParamTracking::checkBoxNeedsThePointerOverIt()
{
    Page page;
    auto* box = new CheckBox(&page);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    paramTrackingState().tracking = 1;
    // Sent first so that the result does not depend on where the real pointer stands when the
    // window opens.
    QEvent away(QEvent::Leave); // the pointer is elsewhere
    QApplication::sendEvent(box, &away);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    deliver();
    QVERIFY(box->isChecked());
    QCOMPARE(page.changes, 0);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(box, &enter);
    // The key already checked the box, so this click unchecks it; either direction counts as a
    // change once Enter has been seen.
    QTest::mouseClick(box, Qt::LeftButton);
    deliver();
    QCOMPARE(page.changes, 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(box, &leave);
    QCOMPARE(paramTrackingState().checkBoxPointer, quint8(0));
}

void tst_ParamTracking::timeEditNeedsTheFocus()
{
    Page page;
    auto* edit = new TimeEdit(&page);
    paramTrackingState().tracking = 1;
    edit->setTime(QTime(1, 2, 3));
    deliver();
    QCOMPARE(page.changes, 0);
    // A synthetic focus event is enough here, so the page need not be shown or active.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(edit, &in);
    edit->setTime(QTime(4, 5, 6));
    deliver();
    QCOMPARE(page.changes, 1);
}

void tst_ParamTracking::sliderReportsUnderThePointerWhateverTheTracking()
{
    Page page;
    auto* slider = new Slider(Qt::Horizontal, &page);
    auto* bar = new SliderBar(Qt::Horizontal, &page);
    slider->setValue(10);
    bar->setValue(10);
    deliver();
    QCOMPARE(page.changes, 0);
    QEvent enter(QEvent::Enter);
    // Tracking is still 0 from init(), yet the next value change counts because the pointer is
    // over the slider.
    QApplication::sendEvent(slider, &enter);
    slider->setValue(20);
    deliver();
    QCOMPARE(page.changes, 1);
    paramTrackingState().tracking = 1;
    // The bar got no Enter of its own. The slider's Enter is still in effect, and the bar's change
    // raises the count to 2.
    bar->setValue(20);
    deliver();
    QCOMPARE(page.changes, 2);
}

void tst_ParamTracking::nothingIsReportedWithoutAPageWithinTenParents_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("bodyBetween");
    QTest::addColumn<int>("expected");
    // depth is the number of plain widgets between button and page. With 9 the page is the tenth
    // ancestor and is still found; with 10 it is the eleventh and is not.
    QTest::newRow("parent") << 0 << false << 1;
    QTest::newRow("ten up") << 9 << false << 1;
    QTest::newRow("eleven up") << 10 << false << 0;
    QTest::newRow("body first") << 3 << true << 0;
}

void tst_ParamTracking::nothingIsReportedWithoutAPageWithinTenParents()
{
    QFETCH(int, depth);
    QFETCH(bool, bodyBetween);
    QFETCH(int, expected);
    Page page;
    QWidget* parent = &page;
    for (int i = 0; i < depth; ++i) {
        parent = new QWidget(parent);
        // Going up from the button in the "body first" row, this widget is the second ancestor and
        // the page the fourth, so the search meets the body first and reports nothing.
        if (bodyBetween && i == 1)
            parent->setObjectName(QStringLiteral("remotesetWidget"));
    }
    auto* button = new PushButton(parent);
    paramTrackingState().tracking = 1;
    button->click();
    deliver();
    QCOMPARE(page.changes, expected);
}

void tst_ParamTracking::lineEditKeepsToItsByteLimit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("kept");
    QTest::newRow("ninth character typed")
        << QStringLiteral("abcdefghi") << false << QStringLiteral("abcdefgh");
    QTest::newRow("long paste") << QStringLiteral("abcdefghijklmnop") << true << QStringLiteral("abcdefgh");
    // The limit counts UTF-8 bytes, not characters: six characters of two bytes make 12, and four
    // of them fill the 8 exactly.
    QTest::newRow("two-byte characters pasted")
        << QString::fromUtf8("\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc") << true
        << QString::fromUtf8("\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4");
    // Two characters take 6 bytes and a third would make 9, so the text ends below the limit
    // instead of with a broken character.
    QTest::newRow("three-byte characters pasted")
        << QString::fromUtf8("\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac") << true
        << QString::fromUtf8("\xe2\x82\xac\xe2\x82\xac");
    // Each character takes four UTF-8 bytes but two QChars, so the cut must not fall between the
    // halves of a surrogate pair.
    QTest::newRow("characters outside the basic plane")
        << QString::fromUtf8("\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80") << true
        << QString::fromUtf8("\xf0\x9f\x98\x80\xf0\x9f\x98\x80");
}

void tst_ParamTracking::lineEditKeepsToItsByteLimit()
{
    QFETCH(QString, typed);
    QFETCH(bool, paste);
    QFETCH(QString, kept);
    Page page;
    auto* edit = new LineEdit(&page, 8);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    edit->setFocus();
    paramTrackingState().tracking = 1;
    if (paste) {
        QApplication::clipboard()->setText(typed);
        edit->paste();
    } else {
        QTest::keyClicks(edit, typed);
    }
    QCOMPARE(edit->text(), kept);
    QVERIFY(edit->text().toUtf8().size() <= 8);
    deliver();
    // Typing arrives as nine key clicks and a paste as one edit, so the exact number of events is
    // left open.
    QVERIFY(page.changes >= 1);
    QCOMPARE(LineEdit::limitText(8), KVLanguage::text(221) + QStringLiteral(" 8 ") + KVLanguage::text(222));
}

void tst_ParamTracking::pageMarksItselfDirtyAndTellsTheBody()
{
    Body body;
    // Makes the body the grandparent of the page, so the dirty event has to get past a parent that
    // is not the body.
    auto* holder = new QWidget(&body);
    auto* page = new TestPage(holder);
    page->setPageIndex(22);
    auto* edit = new LineEdit(page, 0);
    paramTrackingState().tracking = 1;
    edit->setText(QStringLiteral("x"));
    // setText() does not emit textEdited() in Qt; emitting it by hand plays the part of the user's
    // typing.
    emit edit->textEdited(edit->text());
    deliver();
    QVERIFY(paramTrackingState().isDirty(22));
    QCOMPARE(body.dirty, 1);
    QVERIFY(paramTrackingState().anyDirty());
}

void tst_ParamTracking::pageWithoutContextAllowsNothing()
{
    TestPage page(nullptr);
    QVERIFY(!page.configurationAllowed());
    QVERIFY(!page.hasNewUserList());
    RemoteDeviceContext context;
    context.info.accountRights[0] = 1;
    // Written by byte offset from the start of the info structure, so the test depends on that
    // layout staying as it is.
    reinterpret_cast<quint8*>(&context.info)[173] = 1;
    page.setDeviceContext(&context);
    QVERIFY(page.configurationAllowed());
    QVERIFY(page.hasNewUserList());
}

QTEST_MAIN(tst_ParamTracking)
#include "tst_paramtracking.moc"
