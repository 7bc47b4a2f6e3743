/*
 * Tests the delegates that draw and toggle items in trees and tables. The checkbox tests build a
 * row with addChannel() and use send() to pass an event directly to m_delegate, then look at two
 * things: whether editorEvent() claimed the event and what the row's check role holds. The
 * painting tests render one cell into a QImage and compare pixels. The view supplies geometry and
 * style and owns the model and the delegates, so cleanup() needs to reset only the view.
 */
#include "widgets/kvalarmcionfigdelege.h"
#include "widgets/kvbuttonitemdelegate.h"
#include "widgets/kvdelegatepainting.h"
#include "widgets/kvgroupsmodeldelege.h"
#include "widgets/kvitemdelegate.h"
#include "widgets/kvitemroles.h"
#include "widgets/kvrecordscheludedelege.h"
#include "widgets/qindicatorlinedelegate.h"
#include "widgets/qlinedelegate.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>

namespace {

// Exposes the option a delegate builds for an index.
template <typename Delegate> struct Probe : Delegate
{
    using Delegate::initStyleOption;
};

// A row needs Qt::ItemIsUserCheckable for its box to react; a test below leaves that flag out to
// show it.
constexpr Qt::ItemFlags CheckableFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;

} // namespace

class tst_ItemDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void pressOnBoxToggles_data();
    void pressOnBoxToggles();
    void releaseChangesNothing();
    void doubleClickTogglesTwice();
    void rightClickChangesNothing();
    void pressBesideTheBoxChangesNothing();
    void unShowCheckBoxRowHasNoBoxAndCannotToggle();
    void keysAreSwallowedWithoutToggling();
    void rowsWithoutTheRoleAreLeftToTheView();
    void eachTreeDelegateUsesItsOwnRole_data();
    void eachTreeDelegateUsesItsOwnRole();
    void clickInTheViewTogglesOnPress();
    void colourInPreviewRoleBecomesSwatch();
    void currentRowFlipsEnabledOnlyWhereAsked();
    void dropIndicatorLineOnTopOrBottom_data();
    void dropIndicatorLineOnTopOrBottom();
    void captureButtonOnlyWhereMarked();
    void tableSeparatorAlongTheBottom();

private:
    QStandardItem* addChannel(const QVariant& check, int role = KvItemRole::ChannelCheck);
    QStyleOptionViewItem optionFor(const QModelIndex& index) const;
    QPoint boxCentre(const QModelIndex& index) const;
    bool send(QEvent::Type type, const QModelIndex& index, Qt::MouseButton button = Qt::LeftButton,
        QPoint at = QPoint(-1, -1));

    std::unique_ptr<QTreeView> m_view;
    QStandardItemModel* m_model = nullptr;
    QAbstractItemDelegate* m_delegate = nullptr;
};

void tst_ItemDelegate::init()
{
    m_view = std::make_unique<QTreeView>();
    // Model and delegate are children of the view because setModel() and setItemDelegate() do not
    // take ownership. Both pointers are set anew for each test.
    m_model = new QStandardItemModel(m_view.get());
    m_view->setModel(m_model);
    m_delegate = new KVGroupsModelDelege(m_view.get());
    m_view->setItemDelegate(m_delegate);
    m_view->resize(300, 200);
}

void tst_ItemDelegate::cleanup()
{
    m_view.reset();
}

QStandardItem* tst_ItemDelegate::addChannel(const QVariant& check, int role)
{
    auto* item = new QStandardItem(QStringLiteral("Channel %1").arg(m_model->rowCount() + 1));
    item->setFlags(CheckableFlags);
    // The check state is stored under the given role and not under Qt::CheckStateRole, so Qt's
    // standard checkbox handling does not see it.
    item->setData(check, role);
    m_model->appendRow(item);
    return item;
}

QStyleOptionViewItem tst_ItemDelegate::optionFor(const QModelIndex& index) const
{
    // Imitates the option a view passes to its delegate. The check indicator is deliberately not
    // among the features, so the delegate has to work out for itself that the row has a box.
    QStyleOptionViewItem option;
    option.initFrom(m_view.get());
    option.rect = m_view->visualRect(index);
    option.state |= QStyle::State_Enabled;
    option.widget = m_view.get();
    option.features = QStyleOptionViewItem::HasDisplay;
    return option;
}

QPoint tst_ItemDelegate::boxCentre(const QModelIndex& index) const
{
    QStyleOptionViewItem option = optionFor(index);
    // The style reserves room for a box only when this feature is set. The result is in viewport
    // coordinates and is also computed for rows that show no box, which gives the place where one
    // would be.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.text = index.data().toString();
    return m_view->style()
        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, m_view.get())
        .center();
}

bool tst_ItemDelegate::send(QEvent::Type type, const QModelIndex& index, Qt::MouseButton button, QPoint at)
{
    // (-1, -1) is the default argument and means the centre of the box.
    if (at == QPoint(-1, -1))
        at = boxCentre(index);
    QMouseEvent event(type, at, m_view->viewport()->mapToGlobal(at), button,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    // Calls the delegate without going through the view, so the return value is visible: true
    // means the event was consumed, false leaves it to the view.
    return m_delegate->editorEvent(&event, m_model, optionFor(index), index);
}

void tst_ItemDelegate::pressOnBoxToggles_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // The numbers are those of Qt::CheckState: 0 unchecked, 1 partially checked, 2 checked. A
    // partial state goes to checked, and a value outside the range is left alone although the
    // press is still consumed.
    QTest::newRow("unchecked") << 0 << 2;
    QTest::newRow("partially checked") << 1 << 2;
    QTest::newRow("checked") << 2 << 0;
    QTest::newRow("out of range") << 5 << 5;
}

void tst_ItemDelegate::pressOnBoxToggles()
{
    QFETCH(int, before);
    QFETCH(int, after);
    const QModelIndex index = addChannel(before)->index();

    QVERIFY(send(QEvent::MouseButtonPress, index));

    QCOMPARE(index.data(KvItemRole::ChannelCheck).toInt(), after);
    // The new value must be written back as a plain int and not as Qt::CheckState, which would be
    // another type in the QVariant.
    QCOMPARE(index.data(KvItemRole::ChannelCheck).userType(), int(QMetaType::Int));
}

void tst_ItemDelegate::releaseChangesNothing()
{
    const QModelIndex index = addChannel(0)->index();
    // The release is consumed without a change. Qt's own QStyledItemDelegate toggles on release,
    // so acting on both events would undo the press.
    QVERIFY(send(QEvent::MouseButtonRelease, index));
    QCOMPARE(index.data(KvItemRole::ChannelCheck).toInt(), 0);
}

void tst_ItemDelegate::doubleClickTogglesTwice()
{
    const QModelIndex index = addChannel(0)->index();
    QSignalSpy writes(m_model, &QAbstractItemModel::dataChanged);

    // What a double click delivers: press, release, double click, release.
    send(QEvent::MouseButtonPress, index);
    send(QEvent::MouseButtonRelease, index);
    send(QEvent::MouseButtonDblClick, index);
    send(QEvent::MouseButtonRelease, index);

    // The press writes 0 to 2 and the double click 2 to 0. Counting the writes is necessary
    // because the final value equals the starting one and would also result if nothing had
    // happened.
    QCOMPARE(writes.count(), 2);
    QCOMPARE(index.data(KvItemRole::ChannelCheck).toInt(), 0);
}

void tst_ItemDelegate::rightClickChangesNothing()
{
    const QModelIndex index = addChannel(0)->index();
    // Other buttons are neither acted on nor consumed, so the view can still handle them.
    QVERIFY(!send(QEvent::MouseButtonPress, index, Qt::RightButton));
    QVERIFY(!send(QEvent::MouseButtonDblClick, index, Qt::RightButton));
    QCOMPARE(index.data(KvItemRole::ChannelCheck).toInt(), 0);
}

void tst_ItemDelegate::pressBesideTheBoxChangesNothing()
{
    const QModelIndex index = addChannel(0)->index();
    const QRect row = m_view->visualRect(index);
    // Two pixels from the row's right edge lies well away from the box, yet still inside the item.
    QVERIFY(
        !send(QEvent::MouseButtonPress, index, Qt::LeftButton, QPoint(row.right() - 2, row.center().y())));
    QCOMPARE(index.data(KvItemRole::ChannelCheck).toInt(), 0);
}

void tst_ItemDelegate::unShowCheckBoxRowHasNoBoxAndCannotToggle()
{
    // A group row stores a special text in the check role instead of a number. The delegate must
    // recognise it before converting to int, since the row has to go without a box and keep the
    // text unchanged.
    const QModelIndex group = addChannel(KvItemRole::unShowCheckBox())->index();
    const QModelIndex channel = addChannel(0)->index();

    Probe<KVGroupsModelDelege> probe;
    QStyleOptionViewItem option = optionFor(group);
    probe.initStyleOption(&option, group);
    QVERIFY(!(option.features & QStyleOptionViewItem::HasCheckIndicator));
    option = optionFor(channel);
    probe.initStyleOption(&option, channel);
    QVERIFY(option.features & QStyleOptionViewItem::HasCheckIndicator);

    // Where a channel's box would be, the group row has none.
    QVERIFY(!send(QEvent::MouseButtonPress, group, Qt::LeftButton, boxCentre(group)));
    QCOMPARE(group.data(KvItemRole::ChannelCheck).toString(), KvItemRole::unShowCheckBox());
}

void tst_ItemDelegate::keysAreSwallowedWithoutToggling()
{
    const QModelIndex index = addChannel(0)->index();
    // Space is the key with which Qt's standard delegate toggles a box. Returning true marks the
    // event as handled, so nothing else toggles the row either.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QVERIFY(m_delegate->editorEvent(&space, m_model, optionFor(index), index));
    QCOMPARE(index.data(KvItemRole::ChannelCheck).toInt(), 0);
}

void tst_ItemDelegate::rowsWithoutTheRoleAreLeftToTheView()
{
    auto* plain = new QStandardItem(QStringLiteral("no check"));
    plain->setFlags(CheckableFlags);
    m_model->appendRow(plain);
    // This row is checkable by its flags but has no value in the role, so the delegate finds no
    // box to press and declines the event.
    QVERIFY(!send(QEvent::MouseButtonPress, plain->index()));

    QStandardItem* readOnly = addChannel(0);
    // The reverse case: the role is filled, but without Qt::ItemIsUserCheckable the press is
    // declined and the value stays.
    readOnly->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    QVERIFY(!send(QEvent::MouseButtonPress, readOnly->index()));
    QCOMPARE(readOnly->data(KvItemRole::ChannelCheck).toInt(), 0);
}

void tst_ItemDelegate::eachTreeDelegateUsesItsOwnRole_data()
{
    QTest::addColumn<int>("delegateKind");
    QTest::addColumn<int>("role");
    QTest::newRow("remote playback") << 0 << int(KvItemRole::ChannelCheck);
    QTest::newRow("record schedule") << 1 << int(KvItemRole::RecordStrategyCheck);
    QTest::newRow("alarm configuration") << 2 << int(KvItemRole::AlarmStrategyCheck);
}

void tst_ItemDelegate::eachTreeDelegateUsesItsOwnRole()
{
    QFETCH(int, delegateKind);
    QFETCH(int, role);
    // Only m_delegate is replaced; the view keeps the one from init(). That is enough because
    // send() talks to m_delegate directly. Kind 0 uses the delegate already there.
    if (delegateKind == 1)
        m_delegate = new KVRecordScheludeDelege(m_view.get());
    else if (delegateKind == 2)
        m_delegate = new KVAlarmCionfigDelege(m_view.get());
    QStandardItem* item = addChannel(0, role);
    // A second role is filled with 0 as well, so a delegate that toggled the wrong role would be
    // caught by the last check.
    item->setData(
        0, role == KvItemRole::ChannelCheck ? KvItemRole::AlarmStrategyCheck : KvItemRole::ChannelCheck);

    QVERIFY(send(QEvent::MouseButtonPress, item->index()));

    QCOMPARE(item->data(role).toInt(), 2);
    const int otherRole
        = role == KvItemRole::ChannelCheck ? KvItemRole::AlarmStrategyCheck : KvItemRole::ChannelCheck;
    QCOMPARE(item->data(otherRole).toInt(), 0);
}

// Sends real mouse events through the shown view, where the other tests call the delegate
// directly. The box must be checked right after the press, and the release must not switch it
// back.
void tst_ItemDelegate::clickInTheViewTogglesOnPress()
{
    const QModelIndex index = addChannel(0)->index();
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // Taken after the window is exposed, when the layout the user would click on is in place.
    const QPoint box = boxCentre(index);

    QTest::mousePress(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    QCOMPARE(index.data(KvItemRole::ChannelCheck).toInt(), 2);
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    QCOMPARE(index.data(KvItemRole::ChannelCheck).toInt(), 2);
}

void tst_ItemDelegate::colourInPreviewRoleBecomesSwatch()
{
    auto* item = new QStandardItem(QStringLiteral("Channel"));
    item->setData(QColor(Qt::red), KvItemRole::PreviewIcon);
    m_model->appendRow(item);

    Probe<KvItemDelegate> probe;
    QStyleOptionViewItem option = optionFor(item->index());
    // Set beforehand, as a view would do, so the test can tell that the swatch keeps the requested
    // size instead of choosing its own.
    option.decorationSize = QSize(16, 16);
    probe.initStyleOption(&option, item->index());

    QVERIFY(option.features & QStyleOptionViewItem::HasDecoration);
    QCOMPARE(option.decorationSize, QSize(16, 16));
    // The pixel in the middle of the 16 x 16 swatch is sampled, so a border around it would not
    // disturb the check.
    QCOMPARE(option.icon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
}

void tst_ItemDelegate::currentRowFlipsEnabledOnlyWhereAsked()
{
    QStyleOptionViewItem current;
    current.state = QStyle::State_Enabled | QStyle::State_HasFocus | QStyle::State_Selected;

    const QStyleOptionViewItem plain = KvDelegatePainting::withoutFocus(current);
    QVERIFY(!(plain.state & QStyle::State_HasFocus));
    QVERIFY(plain.state & QStyle::State_Enabled);

    // With the second argument set, the current row also loses State_Enabled. A row that is
    // neither focused nor selected has to come back with its state unchanged, as the last check
    // shows.
    const QStyleOptionViewItem flipped = KvDelegatePainting::withoutFocus(current, true);
    QVERIFY(!(flipped.state & QStyle::State_HasFocus));
    QVERIFY(!(flipped.state & QStyle::State_Enabled));

    QStyleOptionViewItem other;
    other.state = QStyle::State_Enabled;
    QCOMPARE(KvDelegatePainting::withoutFocus(other, true).state, other.state);
}

void tst_ItemDelegate::dropIndicatorLineOnTopOrBottom_data()
{
    QTest::addColumn<QVariant>("indicator");
    QTest::addColumn<bool>("topBlack");
    QTest::addColumn<bool>("bottomBlack");
    // The role has three meanings: true draws the line at the top, false at the bottom, and an
    // invalid QVariant draws none. Testing toBool() alone is not enough, since an invalid value
    // also yields false.
    QTest::newRow("drop above") << QVariant(true) << true << false;
    QTest::newRow("drop below") << QVariant(false) << false << true;
    QTest::newRow("not the target") << QVariant() << false << false;
}

void tst_ItemDelegate::dropIndicatorLineOnTopOrBottom()
{
    QFETCH(QVariant, indicator);
    QFETCH(bool, topBlack);
    QFETCH(bool, bottomBlack);
    auto* item = new QStandardItem;
    item->setData(indicator, KvItemRole::DropIndicator);
    m_model->appendRow(item);

    QImage image(100, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 100, 20);
    option.state = QStyle::State_Enabled;
    QIndicatorLineDelegate().paint(&painter, option, item->index());
    // Painting has to be finished before the image is read.
    painter.end();

    // In a cell 20 pixels high, row 0 is the top line and row 19 the bottom one. Row 10 must stay
    // white whichever line is drawn.
    QCOMPARE(image.pixelColor(50, 0) == QColor(Qt::black), topBlack);
    QCOMPARE(image.pixelColor(50, 19) == QColor(Qt::black), bottomBlack);
    QCOMPARE(image.pixelColor(50, 10), QColor(Qt::white));
}

void tst_ItemDelegate::captureButtonOnlyWhereMarked()
{
    // The 24 x 24 button is centred in the cell: x = 10 + (80 - 24) / 2 = 38 and y = 100 + (30 -
    // 24) / 2 = 103.
    QCOMPARE(KvButtonItemDelegate::buttonRect(QRect(10, 100, 80, 30)), QRect(38, 103, 24, 24));

    auto* marked = new QStandardItem;
    marked->setData(QStringLiteral("1"), Qt::UserRole);
    auto* empty = new QStandardItem;
    empty->setData(QString(), Qt::UserRole);
    m_model->appendRow(marked);
    m_model->appendRow(empty);

    KvButtonItemDelegate delegate;
    // Paints one 80 x 30 cell on white, so that a cell without a button equals the blank image
    // pixel for pixel.
    auto render = [&delegate](const QModelIndex& index) {
        QImage image(80, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 80, 30);
        option.state = QStyle::State_Enabled;
        delegate.paint(&painter, option, index);
        return image;
    };
    QImage blank(80, 30, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QCOMPARE(render(empty->index()), blank);
    const QImage withButton = render(marked->index());
    QVERIFY(withButton != blank);
    // Nothing is drawn outside the centred 24 x 24 button.
    QCOMPARE(withButton.copy(0, 0, 28, 30), blank.copy(0, 0, 28, 30));
    QCOMPARE(withButton.copy(52, 0, 28, 30), blank.copy(52, 0, 28, 30));
}

void tst_ItemDelegate::tableSeparatorAlongTheBottom()
{
    QTableView table;
    table.setGridStyle(Qt::SolidLine);
    QLineDelegate delegate(&table);
    // In Qt a pen width of 0 is cosmetic: the line is one pixel thick under any scaling.
    QCOMPARE(delegate.pen().widthF(), 0.0);
    auto* item = new QStandardItem;
    // The item belongs to the tree's model, not to the table. The delegate is painted directly and
    // needs the index only for its data.
    m_model->appendRow(item);

    QImage image(60, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 60, 20);
    option.state = QStyle::State_Enabled;
    delegate.paint(&painter, option, item->index());
    painter.end();

    const QColor grid = delegate.pen().color();
    // Without this the checks below would prove nothing, since a white line cannot be seen on the
    // white background.
    QVERIFY(grid != QColor(Qt::white));
    // Columns 0 and 59 show that the line spans the full width, and the white pixel in row 18 that
    // it is a single pixel high.
    QCOMPARE(image.pixelColor(0, 19), grid);
    QCOMPARE(image.pixelColor(59, 19), grid);
    QCOMPARE(image.pixelColor(30, 18), QColor(Qt::white));
}

QTEST_MAIN(tst_ItemDelegate)
#include "tst_itemdelegate.moc"
