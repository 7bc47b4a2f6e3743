/*
 * Exercises the object-editing and hot-region dialogs by building them on local map records and
 * driving them through accessors, synthetic clicks and keystrokes. One-time setup prepares the
 * client, the language table, the message helper and the login services; after that each test
 * makes its own records and dialog, so tests share nothing but that setup. Expected values are
 * language texts looked up by number where a dialog shows translated text, and plain English
 * literals elsewhere. Notes left on screen are closed after each test or data row, so one case
 * cannot satisfy another's check for a note.
 */
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "emap/kvemap.h"
#include "emap/widget_emap_addhotregion.h"
#include "emap/widget_emap_modify_object.h"
#include "kvtestsupport.h"
#include "widgets/kvcombobox.h"
#include "widgets/model_msghelper.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <memory>

// The two dialogs of the map's objects: what they show, what they send while the user edits and
// what the canvas reads from them afterwards.
class tst_EmapObjectDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void modifyDialogPreselectsStoredColour_data();
    void modifyDialogPreselectsStoredColour();
    void modifyDialogPreviewsEnglishNamesAndStoresListedNames();
    void modifyDialogLabelsFollowTheType();
    void emptyNameIsRefusedAtTheField();
    void yesEndsWithZeroAndCancelWithMinusOne();
    void hotRegionRowsStartGreenAndUnchecked();
    void colourCellStartsOnGreenWhenClicked();
    void nameCellEditorWritesTheCell();

private:
    // Held by pointer so that its lifetime follows the setup and cleanup slots: it is created
    // after the language table and destroyed before that table is released, not when the test
    // object dies.
    std::unique_ptr<Model_ServiceLocator> m_locator;
};

void tst_EmapObjectDialogs::initTestCase()
{
    // A failed check here returns at once, and Qt Test then runs none of the test functions.
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
}

void tst_EmapObjectDialogs::cleanupTestCase()
{
    // Undoes the setup in reverse order. Resetting is harmless when setup stopped early and the
    // pointer is still null.
    m_locator.reset();
    KVLanguage::release();
}

void tst_EmapObjectDialogs::cleanup()
{
    for (QWidget* note : KvTest::visibleNotes())
        note->close();
}

// Each row gives the stored text, the combo entry it must select and the name the dialog must
// report back. The last two differ in letter case: the list shows Blue while the reported name is
// blue.
void tst_EmapObjectDialogs::modifyDialogPreselectsStoredColour_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");

    QTest::newRow("listed name") << QStringLiteral("blue") << QStringLiteral("Blue")
                                 << QStringLiteral("blue");
    QTest::newRow("other letter case")
        << QStringLiteral("Yellow") << QStringLiteral("Yellow") << QStringLiteral("yellow");
    // What an older client stored: the language text.
    QTest::newRow("language text") << KVLanguage::text(1614) << QStringLiteral("Gray")
                                   << QStringLiteral("gray");
    // Text that matches no colour leaves the combo on its first entry, so the dialog reports red
    // and the stored mauve does not come back out.
    QTest::newRow("unknown keeps the first entry")
        << QStringLiteral("mauve") << QStringLiteral("Red") << QStringLiteral("red");
}

void tst_EmapObjectDialogs::modifyDialogPreselectsStoredColour()
{
    QFETCH(QString, stored);
    QFETCH(QString, entry);
    QFETCH(QString, name);

    // The dialog is given a pointer to this record, so the record is declared first and outlives
    // it.
    KVEmapObject object;
    object.Name = QStringLiteral("door");
    object.ColorName = stored;
    Widget_emap_modify_object dialog(&object);
    QCOMPARE(dialog.colorCombo()->currentText(), entry);
    QCOMPARE(dialog.selectedColorName(), name);
    QCOMPARE(dialog.editedName(), QStringLiteral("door"));
}

void tst_EmapObjectDialogs::modifyDialogPreviewsEnglishNamesAndStoresListedNames()
{
    // Starts on black so that picking Green is a real index change; setting a combo to the index
    // it already has emits nothing. The spies are attached after construction and therefore see
    // user edits only.
    KVEmapObject object;
    object.Name = QStringLiteral("gate");
    object.ColorName = QStringLiteral("black");
    Widget_emap_modify_object dialog(&object);
    QSignalSpy colours(&dialog, &Widget_emap_modify_object::textColorChange);
    QSignalSpy names(&dialog, &Widget_emap_modify_object::objectNameChange);

    dialog.colorCombo()->setCurrentIndex(dialog.colorCombo()->findText(QStringLiteral("Green")));
    QCOMPARE(colours.size(), 1);
    QCOMPARE(colours.at(0).at(0).toString(), QStringLiteral("Green"));
    // The preview signal carries the displayed text, which must be usable as a colour. Qt ignores
    // letter case in colour names, so Green is accepted although the stored form is green.
    QVERIFY(QColor::isValidColorName(colours.at(0).at(0).toString()));
    QCOMPARE(dialog.selectedColorName(), QStringLiteral("green"));

    dialog.nameEdit()->setFocus();
    // With the old text selected, the first key replaces gate instead of adding to it.
    dialog.nameEdit()->selectAll();
    QTest::keyClicks(dialog.nameEdit(), QStringLiteral("lobby"));
    // Keys arrive one at a time, so several signals may be sent; only the last one has to hold the
    // whole word.
    QVERIFY(!names.isEmpty());
    QCOMPARE(names.last().at(0).toString(), QStringLiteral("lobby"));
    QCOMPARE(dialog.editedName(), QStringLiteral("lobby"));
}

// The labels are found by object name, so renaming m_objectNamelable or m_colorLable in the dialog
// breaks this test. A channel is checked by its name label, a hot region by its colour label.
void tst_EmapObjectDialogs::modifyDialogLabelsFollowTheType()
{
    KVEmapObject channel;
    channel.Type = KVEmapObject::Channel;
    Widget_emap_modify_object channelDialog(&channel);
    QCOMPARE(channelDialog.findChild<QLabel*>(QStringLiteral("m_objectNamelable"))->text(),
        KVLanguage::text(1218));
    KVEmapObject region;
    region.Type = KVEmapObject::HotRegion;
    Widget_emap_modify_object regionDialog(&region);
    QCOMPARE(regionDialog.findChild<QLabel*>(QStringLiteral("m_colorLable"))->text(), KVLanguage::text(1223));
}

void tst_EmapObjectDialogs::emptyNameIsRefusedAtTheField()
{
    KVEmapObject object;
    object.Name = QStringLiteral("door");
    Widget_emap_modify_object dialog(&object);
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    QVERIFY(dialog.yesButton()->isEnabled());
    // Three spaces count as an empty name. The button reacts to the text change itself, before
    // anything is confirmed.
    dialog.nameEdit()->setText(QStringLiteral("   "));
    QVERIFY(!dialog.yesButton()->isEnabled());
    // Even when yes is reached another way the dialog does not end.
    dialog.yes();
    QVERIFY(!done.wait(100));
    // Polled, because the note need not be visible as soon as yes() returns.
    QTRY_VERIFY(!KvTest::visibleNotes().isEmpty());
    dialog.nameEdit()->setText(QStringLiteral("door 2"));
    QVERIFY(dialog.yesButton()->isEnabled());
}

// Both results are read from one dialog, since it stays usable after its first doneRequest: the
// click adds entry 0 with result 0, then cancel() adds entry 1 with result -1. The counts are
// checked without waiting, so the signals must be emitted synchronously.
void tst_EmapObjectDialogs::yesEndsWithZeroAndCancelWithMinusOne()
{
    KVEmapObject object;
    object.Name = QStringLiteral("door");
    Widget_emap_modify_object dialog(&object);
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    QTest::mouseClick(dialog.yesButton(), Qt::LeftButton);
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.at(0).at(0).value<ResultType>(), ResultType(0));
    dialog.cancel();
    QCOMPARE(done.size(), 2);
    QCOMPARE(done.at(1).at(0).value<ResultType>(), ResultType(-1));
}

void tst_EmapObjectDialogs::hotRegionRowsStartGreenAndUnchecked()
{
    KVEmap first(QStringLiteral("hall"), QStringLiteral("/hall.png"));
    KVEmap second(QStringLiteral("yard"), QStringLiteral("/yard.png"));
    // Rows follow the order of this list: row 1 is yard. Both text columns start with the map's
    // name, and the dialog hands back the same pointers it was given.
    Widget_emap_addHotRegion dialog(nullptr, { &first, &second });
    QTableWidget* table = dialog.mapsTable();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->item(1, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("yard"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("yard"));
    QCOMPARE(table->item(1, 2)->text(), KVLanguage::text(1610));
    // An untouched colour cell stores the colour's own name, whatever the language.
    QCOMPARE(dialog.colorNameOfRow(0), QStringLiteral("green"));
    QCOMPARE(dialog.colorNameOfRow(1), QStringLiteral("green"));
    QCOMPARE(dialog.candidateMaps(), (QList<KVEmap*> { &first, &second }));
}

void tst_EmapObjectDialogs::colourCellStartsOnGreenWhenClicked()
{
    KVEmap first(QStringLiteral("hall"), QStringLiteral("/hall.png"));
    Widget_emap_addHotRegion dialog(nullptr, { &first });
    QTableWidget* table = dialog.mapsTable();
    QTableWidgetItem* colour = table->item(0, 2);
    // Clicking puts a combo box into the cell as its editor. Choosing an entry updates the table
    // item immediately, while the editor is still open.
    dialog.clickItemResponse(colour);
    auto* combo = qobject_cast<QComboBox*>(table->cellWidget(0, 2));
    QVERIFY(combo);
    combo->setCurrentIndex(combo->findText(KVLanguage::text(1612)));
    QCOMPARE(colour->text(), KVLanguage::text(1612));
    QCOMPARE(dialog.colorNameOfRow(0), QStringLiteral("red"));

    // Leaving the cell keeps red; clicking it again starts on green until another is chosen.
    dialog.show();
    // Moving the current item to another cell removes the editor, so the colour must now come from
    // the item alone.
    table->setCurrentItem(table->item(0, 0));
    QVERIFY(!table->cellWidget(0, 2));
    QCOMPARE(colour->text(), KVLanguage::text(1612));
    QCOMPARE(dialog.colorNameOfRow(0), QStringLiteral("red"));
    dialog.clickItemResponse(colour);
    QCOMPARE(colour->text(), KVLanguage::text(1610));
    QCOMPARE(dialog.colorNameOfRow(0), QStringLiteral("green"));
}

void tst_EmapObjectDialogs::nameCellEditorWritesTheCell()
{
    KVEmap first(QStringLiteral("hall"), QStringLiteral("/hall.png"));
    Widget_emap_addHotRegion dialog(nullptr, { &first });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* table = dialog.mapsTable();
    dialog.clickItemResponse(table->item(0, 1));
    auto* editor = qobject_cast<QLineEdit*>(table->cellWidget(0, 1));
    QVERIFY(editor);
    // Replaces whatever the editor holds, so the cell must end up with exactly the typed words.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("to hall"));
    // The item already has the new text while the editor is open; closing the editor below must
    // not bring hall back.
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("to hall"));
    table->setCurrentItem(table->item(0, 0));
    QVERIFY(!table->cellWidget(0, 1));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("to hall"));
}

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_EmapObjectDialogs)
#include "tst_emapobjectdialogs.moc"
