/*
 * Checks the popup in which an operator ticks the channels or weekdays to copy settings to. Most
 * tests build the popup on the stack and inspect its boxes, grid and mask directly, without
 * showing it. The last ones follow its life on the heap: cancelling frees it through the event
 * loop, and reading the ticked channels posts a change event to the page that asked.
 */
#include "common/kvlanguage.h"
#include "kvtestsupport.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/frame/paramtracking.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

class tst_CopyWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void channelTable_data();
    void channelTable();
    void weekdayFormHasTwoRows();
    void checkAllSkipsMaskedBoxes();
    void weekdayCheckAllTicksAllSeven();
    void emptyChannelCopyHasNothingToTick();
    void singleEnabledChannelStartsWithCheckAllTicked();
    void cancelClearsTheMaskAndFreesThePopup();
    void moreThan64ChannelsAreRefused();
    void openedBelowTheButtonTellsItsTickedChannels();
};

void tst_CopyWidget::initTestCase()
{
    KvTest::setUpClient();
    // Labels are compared with KVLanguage texts, so the language file is loaded before a popup is
    // built.
    KVLanguage::create(QDir(KvTest::programFolder()).filePath(QStringLiteral("Language/ENU.xml")));
}

void tst_CopyWidget::channelTable_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("numbersOnly");
    // Rows follow from count and columns: 24 channels in 6 columns give 4 rows. Up to 16 the boxes
    // carry a word before the number; from 24 on they show the number alone in a wider popup.
    QTest::newRow("4") << 4 << QSize(246, 160) << 2 << 2 << false;
    QTest::newRow("8") << 8 << QSize(246, 160) << 2 << 4 << false;
    QTest::newRow("9") << 9 << QSize(246, 160) << 3 << 3 << false;
    QTest::newRow("16") << 16 << QSize(246, 160) << 4 << 4 << false;
    QTest::newRow("24") << 24 << QSize(280, 160) << 4 << 6 << true;
    QTest::newRow("32") << 32 << QSize(280, 160) << 4 << 8 << true;
    QTest::newRow("64") << 64 << QSize(280, 160) << 8 << 8 << true;
}

void tst_CopyWidget::channelTable()
{
    QFETCH(int, count);
    QFETCH(QSize, size);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(bool, numbersOnly);
    const qint64 mask = 0x5; // channels 0 and 2 may be chosen
    CopyWidget popup(nullptr, count, 0, mask);
    QCOMPARE(popup.size(), size);
    // Qt::Popup consists of several bits shared with other window types, so the whole type field
    // is compared.
    QCOMPARE(popup.windowFlags() & Qt::WindowType_Mask, Qt::Popup);
    auto* grid = qobject_cast<QGridLayout*>(popup.groupBox->layout());
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), rows);
    QCOMPARE(grid->columnCount(), columns);
    // The array has 64 places whatever the count; those past the last channel stay null and must
    // be checked before use.
    for (int i = 0; i < 64; ++i)
        QCOMPARE(popup.channelBoxes[size_t(i)] != nullptr, i < count);
    for (int i = 0; i < count; ++i) {
        QCheckBox* box = popup.channelBoxes[size_t(i)];
        const QString expected
            = numbersOnly ? QString::number(i + 1) : KVLanguage::text(1479) + QString::number(i + 1);
        QCOMPARE(box->text(), expected);
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(box), &row, &column, &rowSpan, &columnSpan);
        // Boxes fill the grid row by row: with 4 columns, channel index 5 lands in row 1, column
        // 1.
        QCOMPARE(row, i / columns);
        QCOMPARE(column, i % columns);
        // From 24 channels up a masked channel cannot be chosen; below, the mask greys nothing.
        QCOMPARE(box->isEnabled(), !numbersOnly || i == 0 || i == 2);
    }
    // The weekday boxes exist in the channel form too, merely hidden. isHidden() tells this even
    // though the popup itself is not shown.
    for (QCheckBox* day : popup.weekBoxes)
        QVERIFY(day->isHidden());
    QCOMPARE(popup.copyMask, 0);
}

void tst_CopyWidget::weekdayFormHasTwoRows()
{
    // Here the third argument, 1, selects the weekday form. Seven days in rows of four give 4 + 3,
    // so day 5 sits in row 1, column 1.
    CopyWidget popup(nullptr, 0, 1, -1);
    auto* grid = qobject_cast<QGridLayout*>(popup.groupBox->layout());
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 2);
    for (int day = 0; day < 7; ++day) {
        QCheckBox* box = popup.weekBoxes[size_t(day)];
        QCOMPARE(box->text(), KVLanguage::text(1524 + day));
        QVERIFY(!box->isHidden());
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(box), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(row, day / 4);
        QCOMPARE(column, day % 4);
    }
    for (QCheckBox* box : popup.channelBoxes)
        QVERIFY(!box);
}

void tst_CopyWidget::checkAllSkipsMaskedBoxes()
{
    // 0x00F0 permits channels 4 to 7. With 16 channels the other boxes are not greyed, so
    // check-all has to consult the mask rather than the enabled state.
    CopyWidget popup(nullptr, 16, 0, 0x00F0);
    popup.checkAllBox->click();
    for (int i = 0; i < 16; ++i)
        QCOMPARE(popup.channelBoxes[size_t(i)]->isChecked(), i >= 4 && i < 8);
    popup.checkAllBox->click();
    for (int i = 0; i < 16; ++i)
        QVERIFY(!popup.channelBoxes[size_t(i)]->isChecked());
}

void tst_CopyWidget::weekdayCheckAllTicksAllSeven()
{
    CopyWidget popup(nullptr, 0, 1, -1);
    popup.checkAllBox->click();
    for (QCheckBox* day : popup.weekBoxes)
        QVERIFY(day->isChecked());
}

void tst_CopyWidget::emptyChannelCopyHasNothingToTick()
{
    CopyWidget popup(nullptr, 0, 0, -1);
    QVERIFY(!popup.groupBox->layout());
    popup.checkAllBox->click();
    // Check-all must not tick the hidden weekday boxes, or a copy without channels would carry
    // days nobody saw.
    for (QCheckBox* day : popup.weekBoxes) {
        QVERIFY(day->isHidden());
        QVERIFY(!day->isChecked());
    }
}

void tst_CopyWidget::singleEnabledChannelStartsWithCheckAllTicked()
{
    // 0x4 permits channel 2 alone. Check-all shows as ticked from the start, but the channel's own
    // box does not follow it.
    CopyWidget popup(nullptr, 8, 0, 0x4);
    QVERIFY(popup.checkAllBox->isChecked());
    for (int i = 0; i < 8; ++i)
        QVERIFY(!popup.channelBoxes[size_t(i)]->isChecked());
}

void tst_CopyWidget::cancelClearsTheMaskAndFreesThePopup()
{
    // Allocated with new because cancelling deletes the popup; one on the stack would be destroyed
    // a second time at the end of its scope.
    QPointer<CopyWidget> popup = new CopyWidget(nullptr, 4, 0, -1);
    popup->show();
    popup->channelBoxes[1]->setChecked(true);
    // Set by hand so that the reset by cancel can be seen; a new popup's mask is 0 anyway.
    popup->copyMask = 0x2;
    popup->cancelButton->click();
    QCOMPARE(popup->copyMask, 0);
    QVERIFY(!popup->isVisible());
    // Deletion waits for the event loop, which is why the mask could still be read after the
    // click.
    QTRY_VERIFY(popup.isNull());
}

void tst_CopyWidget::moreThan64ChannelsAreRefused()
{
    // Announced before the constructor runs, since the warning comes from there; Qt Test also
    // fails the test if the message does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refuses 65 channels")));
    CopyWidget popup(nullptr, 65, 0, -1);
    QCOMPARE(popup.channelCount, 0);
    for (QCheckBox* box : popup.channelBoxes)
        QVERIFY(!box);
}

void tst_CopyWidget::openedBelowTheButtonTellsItsTickedChannels()
{
    // Counts the change events a page receives.
    struct Page : QObject
    {
        int changes = 0;
        void customEvent(QEvent* event) override
        {
            if (event->type() == ParamTracking::ParamChangedEventType)
                ++changes;
        }
    } page;
    QPushButton button;
    button.show();
    QPointer<CopyWidget> popup = CopyWidget::openBelow(&button, 64, 5);
    QVERIFY(popup->isVisible());
    QVERIFY(!popup->channelBoxes[5]->isEnabled());
    // With nothing ticked the result is 0 and the page gets no event, so an empty copy does not
    // mark it as changed.
    QCOMPARE(popup->checkedChannels(&page), quint64(0));
    // The event is posted, not sent, so it has to be delivered before the counter means anything.
    QCoreApplication::sendPostedEvents(&page);
    QCOMPARE(page.changes, 0);
    popup->channelBoxes[0]->setChecked(true);
    popup->channelBoxes[33]->setChecked(true);
    popup->channelBoxes[63]->setChecked(true);
    // The 1 is widened to 64 bits before shifting; a plain int could not reach bits 33 and 63.
    // Three ticked channels still cause a single change event.
    QCOMPARE(popup->checkedChannels(&page), (quint64(1) << 0) | (quint64(1) << 33) | (quint64(1) << 63));
    QCoreApplication::sendPostedEvents(&page);
    QCOMPARE(page.changes, 1);
    // Nothing has cancelled this popup, so the test frees it itself.
    delete popup.data();
}

QTEST_MAIN(tst_CopyWidget)
#include "tst_copywidget.moc"
