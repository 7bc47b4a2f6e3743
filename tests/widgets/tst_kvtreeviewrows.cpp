// The tree view with every row expanded: changed rows cost no size hint each, and the column
// still follows its texts.

#include "widgets/kvtreeview.h"

#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTest>

namespace {

// Passes each size hint on to the standard delegate and counts the request, so a test can tell how
// many rows the view measured. The counter is mutable because sizeHint is const.
class CountingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++calls;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable int calls = 0;
};

// Large enough that one measurement for each row stands out against the limits of 10 calls in the
// data table.
constexpr int Channels = 400;

} // namespace

class tst_KvTreeViewRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void changedRowsNeedNoSizeHintEach_data();
    void changedRowsNeedNoSizeHintEach();
    void longerTextWidensTheColumn();

private:
    // The group item goes to the model, which then owns the device and channels below it. m_device
    // is therefore a borrowed pointer, valid until cleanup() resets the model, and init() sets it
    // anew for the next test.
    std::unique_ptr<QStandardItemModel> m_model;
    std::unique_ptr<KvTreeView> m_view;
    std::unique_ptr<CountingDelegate> m_delegate;
    QStandardItem* m_device = nullptr;
};

void tst_KvTreeViewRows::init()
{
    m_model = std::make_unique<QStandardItemModel>();
    auto* group = new QStandardItem(QStringLiteral("group"));
    m_device = new QStandardItem(QStringLiteral("device"));
    group->appendRow(m_device);
    for (int row = 0; row < Channels; ++row)
        m_device->appendRow(new QStandardItem(QStringLiteral("channel %1").arg(row + 1)));
    m_model->appendRow(group);

    m_view = std::make_unique<KvTreeView>();
    m_delegate = std::make_unique<CountingDelegate>();
    // The view does not take ownership of the delegate, so the fixture keeps it alive and
    // cleanup() destroys the view first.
    m_view->setItemDelegate(m_delegate.get());
    m_view->setModel(m_model.get());
    m_view->resize(300, 200);
    m_view->expandAll();
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // The first sizing of the column, after the rows arrived.
    QTRY_VERIFY(m_view->columnWidth(0) > 0);
    QCoreApplication::processEvents();
}

void tst_KvTreeViewRows::cleanup()
{
    m_view.reset();
    m_delegate.reset();
    m_model.reset();
}

void tst_KvTreeViewRows::changedRowsNeedNoSizeHintEach_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<int>>("roles");
    // Upper limit for the three clicks together, not for each one.
    QTest::addColumn<int>("mostCalls");

    const QList<int> check { Qt::CheckStateRole };
    // Three clicks each; what the view measures must not grow with the rows of the tree nor
    // with the clicks.
    QTest::newRow("one channel's check") << 7 << 7 << check << 10;
    QTest::newRow("a device's checks") << 0 << Channels - 1 << check << 10;
    QTest::newRow("one channel, any role") << 7 << 7 << QList<int> {} << 10;
    // With no role named, a size may have changed, so one pass over the rows is allowed: 400 + 50
    // = 450 calls. Measuring anew at each click would take 3 * 400 = 1200 and fail.
    QTest::newRow("a device, any role") << 0 << Channels - 1 << QList<int> {} << Channels + 50;
}

void tst_KvTreeViewRows::changedRowsNeedNoSizeHintEach()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QList<int>, roles);
    QFETCH(int, mostCalls);

    const int width = m_view->columnWidth(0);
    // Drops the calls made while the view was first laid out.
    m_delegate->calls = 0;
    for (int click = 0; click < 3; ++click)
        emit m_model->dataChanged(m_device->child(first)->index(), m_device->child(last)->index(), roles);
    // Lets work the view has put off until the event loop run now, so that its size hints are
    // counted too.
    QCoreApplication::processEvents();
    QVERIFY2(m_delegate->calls <= mostCalls, qPrintable(QString::number(m_delegate->calls)));
    // The signal was sent without any change to the items, so the width has to stay as it was.
    QCOMPARE(m_view->columnWidth(0), width);
}

void tst_KvTreeViewRows::longerTextWidensTheColumn()
{
    const int width = m_view->columnWidth(0);
    m_device->child(9)->setText(QStringLiteral("channel 10 with a much longer name than the others"));
    // Read directly after setText() with no events processed in between, unlike the appended row
    // below, which gets time to arrive.
    QVERIFY(m_view->columnWidth(0) > width);
    const int wider = m_view->columnWidth(0);
    // A new row that needs more room widens it as well, once the rows have arrived.
    m_device->appendRow(new QStandardItem(
        QStringLiteral("channel %1 with by far the longest name of them all, twice as long as any other name")
            .arg(Channels + 1)));
    QTRY_VERIFY(m_view->columnWidth(0) > wider);
}

QTEST_MAIN(tst_KvTreeViewRows)
#include "tst_kvtreeviewrows.moc"
