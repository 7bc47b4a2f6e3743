/*
 * Gives the service pages their common form layout, off/on lists, record query, refusal message
 * and port check. The list helpers work as a set: fillOffOn creates the entries, selectQuietly
 * shows a record's value and chosenOr reads it back, keeping values the list cannot show.
 * queryRecord and refuseAt return a result the page can pass on as its own, where anything but 0
 * means failure.
 */
#include "remoteconfig/nvrpages/servicepageforms.h"

#include "common/kvappsettings.h"
#include "remoteconfig/common/recordfields.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ServicePageForms {

namespace {

constexpr int TextOff = 1485;
constexpr int TextOn = 1486;
constexpr int TextPromptTitle = 1623;

// Reads one edition flag through a pointer to member; without settings every edition check answers
// false.
bool flag(bool KVAppSettings::*member)
{
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    return settings && settings->*member;
}

} // namespace

QString text(int number)
{
    return KVLanguage::text(number);
}

bool isTamsel()
{
    return flag(&KVAppSettings::isTamsel);
}

bool isObrant()
{
    return flag(&KVAppSettings::isObrant);
}

bool isFostrel()
{
    return flag(&KVAppSettings::isFostrel);
}

QLabel* fixedLabel(const QString& text, QWidget* parent, int width, int height)
{
    auto* label = new QLabel(text, parent);
    label->setFixedSize(width, height);
    return label;
}

// Off is index 0 and on is index 1, so an index can be stored as the record's value. Signals are
// blocked because clearing and refilling move the current index.
void fillOffOn(QComboBox* list)
{
    const QSignalBlocker blocker(list);
    list->clear();
    list->addItem(text(TextOff));
    list->addItem(text(TextOn));
    list->setCurrentIndex(0);
}

// An entry outside the list clears the selection: with two entries, 5 becomes -1. Slots connected
// to the list do not run, so a page that depends on them must call them itself.
void selectQuietly(QComboBox* list, int entry)
{
    const QSignalBlocker blocker(list);
    list->setCurrentIndex(entry >= 0 && entry < list->count() ? entry : -1);
}

int chosenOr(const QComboBox* list, int kept)
{
    const int position = list->currentIndex();
    return position >= 0 ? position : kept;
}

QHBoxLayout* indentedRow(int indent)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(indent);
    return row;
}

// The caller's record must already have its full size, since that length sizes the request buffer
// and goes into its first field. On failure the page is disabled, and enabling it again after a
// later success is up to the caller.
int queryRecord(ParamDlg* page, int paramId, QByteArray& record)
{
    // Only a load that succeeded replaces the record: what the page does not show goes back as
    // the recorder last served it.
    QByteArray served(record.size(), '\0');
    RecordFields::setU32(served, 0, quint32(served.size()));
    const int result = ParamRequests::query(
        page->m_handle, paramId, nullptr, served.data(), int(served.size()), nullptr, 0, 0);
    if (result != 0)
        page->setEnabled(false);
    else
        record = served;
    return result;
}

QVBoxLayout* pageColumn(QWidget* page, QLabel* info, int gap)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    column->addSpacing(6);
    column->addWidget(info);
    column->addSpacing(gap);
    return column;
}

QGridLayout* formGrid(int horizontalSpacing)
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(horizontalSpacing);
    grid->setVerticalSpacing(8);
    return grid;
}

// Puts each label in column 0 and its field in column 1, and returns the number of rows, which is
// also the next free row.
int addFormRows(QGridLayout* grid, QWidget* page, std::initializer_list<std::pair<int, QWidget*>> rows)
{
    int row = 0;
    for (const auto& entry : rows) {
        entry.second->setFixedSize(180, 23);
        grid->addWidget(fixedLabel(text(entry.first), page, 120), row, 0);
        grid->addWidget(entry.second, row, 1);
        ++row;
    }
    return row;
}

// Blocks until the message is closed, then moves the focus to the field and selects the text of a
// line edit, ready to be retyped. A null field gives the message alone. The fixed result of 1 lets
// a save return this call directly.
int refuseAt(QWidget* field, int textNumber)
{
    auto* box = new Widget_ConfirmBox(text(textNumber));
    Dialog_Base shell(box, text(TextPromptTitle), nullptr);
    shell.setWindowModality(Qt::ApplicationModal);
    shell.exec();
    if (field) {
        field->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
    }
    return 1;
}

// Accepts 1 to 65535 in plain digits with blanks around them: " 554 " gives 554, while "0",
// "65536" and "-1" fail. The limit of five characters keeps the conversion from overflowing. On
// failure the target stays unchanged, and a null target makes this a pure check.
bool parsePort(const QString& text, quint32* port)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 5)
        return false;
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const uint value = trimmed.toUInt();
    if (value < 1 || value > 65535)
        return false;
    if (port)
        *port = value;
    return true;
}

} // namespace ServicePageForms
