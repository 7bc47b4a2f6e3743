/*
 * Builds a dialog page with a table of candidate maps: a checkable map name, an editable region
 * name and a colour. The table items are the only store of the user's input, and callers read them
 * back through the accessors once the dialog has ended. A click on a name or colour cell makes it
 * current and lays an editor over it, which writes each change straight into the current item.
 * When the current cell moves on, the old editor's value is stored once more and the editor is
 * removed.
 */
#include "emap/widget_emap_addhotregion.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "emap/kvemap.h"
#include "emap/kvemapcolors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemDelegate>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr Qt::Alignment kCellAlignment = Qt::AlignLeft | Qt::AlignVCenter;

// The icon is found by the stored colour name, not the translated one: "green" looks up
// "green-color".
QIcon colorIcon(const QString& name)
{
    return QIcon(Model_ServiceLocator::iconPath(name + QStringLiteral("-color")));
}

// The new item has no owner until the table takes it through setItem or setHorizontalHeaderItem.
QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(kCellAlignment);
    return item;
}

} // namespace

// The maps are held as plain pointers and are not owned here.
Widget_emap_addHotRegion::Widget_emap_addHotRegion(
    KVPicLable* openMap, QList<KVEmap*> candidates, QWidget* parent)
    : Widget_DialogBase(parent)
    , m_openMap(openMap)
    , m_candidates(std::move(candidates))
{
    setObjectName(QStringLiteral("Widget_emap_addHotRegion"));
    resize(480, 300);
    setFixedWidth(480);

    m_pMapsList = new QTableWidget(this);
    m_pMapsList->setObjectName(QStringLiteral("m_pMapsList"));
    // The view does not take ownership of a delegate, so the table is made its parent to have it
    // deleted along with it.
    m_pMapsList->setItemDelegate(new QItemDelegate(m_pMapsList));
    m_pMapsList->verticalHeader()->hide();
    m_pMapsList->setShowGrid(false);
    m_pMapsList->setFocusPolicy(Qt::NoFocus);
    m_pMapsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pMapsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pMapsList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pMapsList->setColumnCount(3);
    const int headers[3] = { 1215, 1216, 1217 };
    // The columns add up to 459 of the fixed width of 480, which leaves 21 for the frame and
    // margins.
    const int widths[3] = { 150, 150, 159 };
    for (int column = 0; column < 3; ++column) {
        QTableWidgetItem* header = cell(KVLanguage::text(headers[column]));
        header->setBackground(QColor(QStringLiteral("#DEDEDE")));
        if (column == 0)
            header->setCheckState(Qt::Unchecked);
        m_pMapsList->setHorizontalHeaderItem(column, header);
        m_pMapsList->setColumnWidth(column, widths[column]);
    }
    // The rows must exist before setItem, which ignores positions outside the table.
    m_pMapsList->setRowCount(m_candidates.size());
    for (int row = 0; row < m_candidates.size(); ++row) {
        // A null candidate still gets a row, with an empty name, so that row numbers keep matching
        // the list.
        const QString name = m_candidates[row] ? m_candidates[row]->Name : QString();
        QTableWidgetItem* choose = cell(name);
        choose->setCheckState(Qt::Unchecked);
        m_pMapsList->setItem(row, 0, choose);
        // The region name starts as the map's name but in an item of its own, so editing it leaves
        // column 0 unchanged.
        m_pMapsList->setItem(row, 1, cell(name));
        // Shown in the user's language; what is stored is the colour's own name.
        QTableWidgetItem* color = cell(KVEmapColors::displayText(QStringLiteral("green")));
        color->setIcon(colorIcon(QStringLiteral("green")));
        color->setData(ColorNameRole, QStringLiteral("green"));
        m_pMapsList->setItem(row, 2, color);
    }

    m_pYes = new QPushButton(KVLanguage::text(1490), this);
    m_pYes->setObjectName(QStringLiteral("m_pYes"));
    m_pCancel = new QPushButton(KVLanguage::text(1488), this);
    m_pCancel->setObjectName(QStringLiteral("m_pCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(268, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(m_pYes);
    buttons->addWidget(m_pCancel);
    buttons->addItem(new QSpacerItem(18, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pMapsList);
    layout->addLayout(buttons);

    connect(m_pYes, &QPushButton::clicked, this, &Widget_emap_addHotRegion::yes);
    connect(m_pCancel, &QPushButton::clicked, this, &Widget_emap_addHotRegion::cancel);
    connect(m_pMapsList, &QTableWidget::itemClicked, this, &Widget_emap_addHotRegion::clickItemResponse);
    connect(m_pMapsList, &QTableWidget::currentItemChanged, this,
        &Widget_emap_addHotRegion::currentItemChangedResponse);
}

// Falls back to green when the row has no colour item or the item holds no name.
QString Widget_emap_addHotRegion::colorNameOfRow(int row) const
{
    const QTableWidgetItem* item = m_pMapsList->item(row, 2);
    if (!item)
        return QStringLiteral("green");
    const QString name = item->data(ColorNameRole).toString();
    return name.isEmpty() ? QStringLiteral("green") : name;
}

void Widget_emap_addHotRegion::yes()
{
    // An open editor needs no commit here, because its changes are already in the items.
    emit doneRequest(Accept, nullptr);
}

void Widget_emap_addHotRegion::cancel()
{
    emit doneRequest(Cancel, nullptr);
}

// Relies on clickItemResponse having made the edited cell current.
void Widget_emap_addHotRegion::getHotRegionName(QString name)
{
    if (QTableWidgetItem* item = m_pMapsList->currentItem())
        item->setText(name);
}

void Widget_emap_addHotRegion::getHotRegionColor(QString text)
{
    QTableWidgetItem* item = m_pMapsList->currentItem();
    if (!item)
        return;
    item->setText(text);
    if (item->column() != 2)
        return;
    // Maps the translated text back to the stored name; a text that matches no entry leaves the
    // earlier name in place.
    for (const KVEmapColors::Entry& entry : KVEmapColors::entries()) {
        if (text == KVLanguage::text(entry.textNumber)) {
            item->setData(ColorNameRole, QLatin1String(entry.name));
            break;
        }
    }
}

void Widget_emap_addHotRegion::clickItemResponse(QTableWidgetItem* item)
{
    if (!item)
        return;
    // The cell editors write into the current item.
    if (m_pMapsList->currentItem() != item)
        m_pMapsList->setCurrentItem(item);
    // Column 0 gets no editor, as a click there only concerns its check box.
    if (item->column() == 1) {
        auto* editor = new QLineEdit(item->text());
        connect(editor, &QLineEdit::textEdited, this, &Widget_emap_addHotRegion::getHotRegionName);
        m_pMapsList->setCellWidget(item->row(), 1, editor);
        // The table itself takes no focus, so the editor must ask for it before the user can type.
        editor->setFocus();
    } else if (item->column() == 2) {
        auto* editor = new QComboBox;
        for (const KVEmapColors::Entry& entry : KVEmapColors::entries()) {
            const QString name = QLatin1String(entry.name);
            editor->addItem(colorIcon(name), KVLanguage::text(entry.textNumber), name);
        }
        m_pMapsList->setCellWidget(item->row(), 2, editor);
        // Connected after the filling, because the first addItem already selects an entry and
        // would emit the signal early.
        connect(editor, &QComboBox::currentTextChanged, this, &Widget_emap_addHotRegion::getHotRegionColor);
        // The editor starts on green whatever the cell held.
        getHotRegionColor(editor->currentText());
    }
}

// Also runs from within clickItemResponse when that moves the current cell, so the old editor is
// gone before the new one opens.
void Widget_emap_addHotRegion::currentItemChangedResponse(
    QTableWidgetItem* current, QTableWidgetItem* previous)
{
    Q_UNUSED(current);
    if (!previous)
        return;
    QWidget* editor = m_pMapsList->cellWidget(previous->row(), previous->column());
    if (!editor || !editor->isVisible())
        return;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        previous->setText(line->text());
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // The entry's data gives the stored name directly, without matching texts. The icon is
        // renewed only here, since getHotRegionColor leaves it as it was.
        const QString name = combo->currentData().toString();
        previous->setIcon(colorIcon(name));
        previous->setText(combo->currentText());
        previous->setData(ColorNameRole, name);
    }
    // Must come last, as the table deletes the editor whose value was read above.
    m_pMapsList->removeCellWidget(previous->row(), previous->column());
}
