/*
 * Exercises a search box, a combo box and a file-choosing combo box through real clicks and signal
 * spies. The chooser is modal, so the click that opens it does not return until the dialog ends; a
 * test therefore arms onNextChooser first, and its timer acts on the dialog from inside that
 * nested event loop. Most chooser tests end the dialog with choose(), which imitates a user's
 * pick. The language texts and a temporary folder holding one clip are prepared once in
 * initTestCase and shared by the slots.
 */
#include "common/kvlanguage.h"
#include "kvtestsupport.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcombobox.h"
#include "widgets/kvfilecombobox.h"
#include "widgets/kvitemdelegate.h"
#include "widgets/widget_searchbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs action on the file dialog of the next modal shell, once.
void onNextChooser(std::function<void(QFileDialog*)> action)
{
    // The timer is also the context object of the connection, so the lambda and the action it
    // holds go away together with it.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        auto* dialog = shell ? shell->findChild<QFileDialog*>() : nullptr;
        // The shell may not be up yet, or may not be shown; the next tick, 10 ms later, looks
        // again.
        if (!dialog || !shell->isVisible())
            return;
        // Stopped before the action runs, so that events processed while the dialog closes cannot
        // trigger it a second time. deleteLater is needed because this code runs inside the
        // timer's own signal.
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
}

// A folder is chosen by opening it (the dialog answers with its current folder), a file by
// typing its name as the user does; the dialog then ends as its Open button ends it.
void choose(QFileDialog* dialog, const QString& path)
{
    if (QFileInfo(path).isDir()) {
        dialog->setDirectory(path);
    } else {
        dialog->setDirectory(QFileInfo(path).absolutePath());
        // A row left selected in the list could be taken instead of the typed name, so the
        // selection is cleared before the name is entered.
        if (auto* list = dialog->findChild<QListView*>(QStringLiteral("listView")))
            list->clearSelection();
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(QFileInfo(path).fileName());
    }
    // QFileDialog makes done() protected while QDialog has it public. The cast only gets past the
    // access check; the call is virtual and still reaches the file dialog's own version.
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
}

} // namespace

class tst_KvInputBoxes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void searchBoxEmitsTextAsTyped_data();
    void searchBoxEmitsTextAsTyped();
    void searchBoxStartsWithPromptAsText();
    void returnInSearchBoxDoesNotSearch();
    void comboBoxShowsTenRowsThroughKitDelegate();
    void defaultDirectoryCountsOnce();
    void choosingPathPutsItFirst();
    void cancellingChooserChangesNothing();
    void chooserTakesModeFilterAndDirectory();
    void rightPressDoesNothing();

private:
    // Holds records/a/clip.mp4 for the chooser tests and deletes it all when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

void tst_KvInputBoxes::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    // Loaded before any widget is built, because the search box takes its prompt from these texts
    // when it is constructed.
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("records/a")));
    QFile file(m_dir.filePath(QStringLiteral("records/a/clip.mp4")));
    // Creating the file is enough: the tests use its path and never read its contents.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void tst_KvInputBoxes::searchBoxEmitsTextAsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("emits");

    QTest::newRow("word") << "front door" << true;
    // Blanks count as a search and arrive exactly as typed; only a truly empty edit keeps the
    // signal back.
    QTest::newRow("blanks only, untrimmed") << "   " << true;
    QTest::newRow("empty") << "" << false;
}

void tst_KvInputBoxes::searchBoxEmitsTextAsTyped()
{
    QFETCH(QString, text);
    QFETCH(bool, emits);

    Widget_SearchBox box;
    QSignalSpy requests(&box, &Widget_SearchBox::searchRequest);
    box.searchEdit()->setText(text);
    box.searchButton()->click();
    QCOMPARE(requests.count(), emits ? 1 : 0);
    if (emits)
        QCOMPARE(requests.at(0).at(0).toString(), text);
}

void tst_KvInputBoxes::searchBoxStartsWithPromptAsText()
{
    Widget_SearchBox box;
    QCOMPARE(box.objectName(), QStringLiteral("Widget_SearchBox"));
    QCOMPARE(box.searchButton()->objectName(), QStringLiteral("searchBtn"));
    // The prompt is ordinary text in the edit, not a placeholder, so clicking at once sends it as
    // the search term.
    QCOMPARE(box.searchEdit()->text(), KVLanguage::text(1166));
    QSignalSpy requests(&box, &Widget_SearchBox::searchRequest);
    box.searchButton()->click();
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).toString(), KVLanguage::text(1166));
}

void tst_KvInputBoxes::returnInSearchBoxDoesNotSearch()
{
    Widget_SearchBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QSignalSpy requests(&box, &Widget_SearchBox::searchRequest);
    box.searchEdit()->setFocus();
    QTest::keyClick(box.searchEdit(), Qt::Key_Return);
    QVERIFY(!requests.wait(50));
}

void tst_KvInputBoxes::comboBoxShowsTenRowsThroughKitDelegate()
{
    KvComboBox combo;
    for (int item = 0; item < 30; ++item)
        combo.addItem(QStringLiteral("item %1").arg(item));
    QCOMPARE(combo.maxVisibleItems(), 10);
    QVERIFY(qobject_cast<QListView*>(combo.view()));
    QVERIFY(qobject_cast<KvItemDelegate*>(combo.itemDelegate()));
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));
    combo.showPopup();
    QTRY_VERIFY(combo.view()->isVisible());
    // Thirty items against ten visible rows must leave something to scroll. The height bound of 11
    // rows allows one row of slack for frame and spacing.
    QVERIFY(combo.view()->verticalScrollBar()->maximum() > 0);
    const int rowHeight = combo.view()->sizeHintForRow(0);
    QVERIFY(combo.view()->viewport()->height() <= 11 * rowHeight);
    combo.hidePopup();
}

void tst_KvInputBoxes::defaultDirectoryCountsOnce()
{
    KvFileComboBox combo;
    QCOMPARE(combo.directory(), QStringLiteral("."));
    // Only the first default replaces the initial "."; a later call has no effect.
    combo.setDefaultDirectory(QStringLiteral("/first"));
    combo.setDefaultDirectory(QStringLiteral("/second"));
    QCOMPARE(combo.directory(), QStringLiteral("/first"));
}

void tst_KvInputBoxes::choosingPathPutsItFirst()
{
    KvFileComboBox combo;
    combo.setFileMode(QFileDialog::Directory);
    combo.setOption(QFileDialog::ShowDirsOnly);
    combo.addItem(QStringLiteral("older"));
    QSignalSpy changed(&combo, &KvFileComboBox::currentTextChanged);
    const QString folder = m_dir.filePath(QStringLiteral("records/a"));

    for (int round = 1; round <= 2; ++round) {
        // Armed again in each round, since one call serves a single dialog, and always before the
        // click that blocks on it.
        onNextChooser([folder](QFileDialog* dialog) { choose(dialog, folder); });
        QTest::mouseClick(&combo, Qt::LeftButton);
        // The second round picks the same folder, so the text does not differ, yet the signal must
        // be sent again.
        QCOMPARE(changed.count(), round);
    }
    // The same folder twice: two equal items, the newer current, the older choices below.
    QCOMPARE(combo.count(), 3);
    QCOMPARE(combo.itemText(0), folder);
    QCOMPARE(combo.itemText(1), folder);
    QCOMPARE(combo.itemText(2), QStringLiteral("older"));
    QCOMPARE(combo.currentIndex(), 0);
    QCOMPARE(combo.directory(), folder);
    // A chosen path ends the default directory's say.
    combo.setDefaultDirectory(QStringLiteral("/elsewhere"));
    QCOMPARE(combo.directory(), folder);
}

void tst_KvInputBoxes::cancellingChooserChangesNothing()
{
    KvFileComboBox combo;
    combo.setDefaultDirectory(m_dir.path());
    QSignalSpy changed(&combo, &KvFileComboBox::currentTextChanged);
    // Rejecting ends the nested loop, so the click below returns and the checks see the state
    // after the cancel.
    onNextChooser([](QFileDialog* dialog) { dialog->reject(); });
    QTest::mouseClick(&combo, Qt::LeftButton);
    QCOMPARE(combo.count(), 0);
    QCOMPARE(combo.directory(), m_dir.path());
    QVERIFY(!changed.wait(50));
}

void tst_KvInputBoxes::chooserTakesModeFilterAndDirectory()
{
    KvFileComboBox combo;
    combo.setFileMode(QFileDialog::ExistingFile);
    combo.setTitle(QStringLiteral("Pick a clip"));
    combo.setNameFilter(QStringLiteral("*.mp4"));
    combo.setDefaultDirectory(m_dir.filePath(QStringLiteral("records/a")));
    const QString file = m_dir.filePath(QStringLiteral("records/a/clip.mp4"));
    // Starts at a value other than the expected one, so the comparison fails if the lambda never
    // ran.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QStringList filters;
    QString directory;
    QString title;
    bool kitDelegate = false;
    // Capturing locals by reference works because the lambda runs during the click below. It only
    // records values: a failing QCOMPARE in here would return from the lambda alone and leave the
    // dialog open, so the checks wait until the click has returned.
    onNextChooser([&](QFileDialog* dialog) {
        mode = dialog->fileMode();
        filters = dialog->nameFilters();
        directory = dialog->directory().absolutePath();
        // The file dialog is embedded in the shell, so the title is read from the top-level window
        // around it.
        title = dialog->window()->windowTitle();
        const auto* list = dialog->findChild<QListView*>();
        kitDelegate = list && qobject_cast<KvItemDelegate*>(list->itemDelegate());
        choose(dialog, file);
    });
    QTest::mouseClick(&combo, Qt::LeftButton);
    QVERIFY(kitDelegate);
    QCOMPARE(mode, QFileDialog::ExistingFile);
    QCOMPARE(filters, QStringList { QStringLiteral("*.mp4") });
    QCOMPARE(directory, QDir(m_dir.filePath(QStringLiteral("records/a"))).absolutePath());
    QCOMPARE(title, QStringLiteral("Pick a clip"));
    QCOMPARE(combo.currentText(), file);
    // A file's folder becomes the next start.
    QCOMPARE(combo.directory(), QFileInfo(file).absolutePath());
}

void tst_KvInputBoxes::rightPressDoesNothing()
{
    KvFileComboBox combo;
    combo.addItem(QStringLiteral("kept"));
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));
    // Only a left click opens the chooser. A right click must open neither that nor the ordinary
    // popup, and must leave the items alone.
    QTest::mouseClick(&combo, Qt::RightButton);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(combo.count(), 1);
    QVERIFY(!combo.view()->isVisible());
}

QTEST_MAIN(tst_KvInputBoxes)
#include "tst_kvinputboxes.moc"
