/*
 * Builds the two parts of a playback page that hold its controls: the search column and the
 * control bar. buildSearchColumn creates the widgets itself and hands them back by assigning
 * through the SearchColumn fields, so a page can use those pointers once the call has returned.
 * layOutControlBar instead takes buttons the page has already made, and returns the speed label it
 * adds. Neither connects a signal; that stays with the caller.
 */
#include "kvplaybackrules.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "widgets/kvcalendar.h"
#include "widgets/kvcombobox.h"
#include "widgets/kvtreeview.h"
#include "widgets/widget_searchbox.h"

#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

// The parts both playback pages build alike, apart from the rules so that the rules stay free
// of the widget kit's own classes.

namespace {

constexpr int TextFileType = 1077;
constexpr int TextSynchronous = 1085;
constexpr int TextSearch = 1086;

} // namespace

// The parts struct is const, yet its fields are assigned here: they refer to the caller's own
// pointers, which is how the page receives the new widgets. The panel is the parent of each widget
// and so deletes them.
void KVPlaybackRules::buildSearchColumn(QWidget* panel, QVBoxLayout* column, const SearchColumn& parts)
{
    auto* treeBox = new QVBoxLayout;
    treeBox->setSpacing(3);
    treeBox->setContentsMargins(0, 0, 0, 0);
    parts.searchBox = new Widget_SearchBox(panel);
    parts.tree = new KvTreeView(panel);
    parts.tree->setIconSize(QSize(25, 25));
    parts.tree->setChannelDragEnabled(true);
    treeBox->addWidget(parts.searchBox);
    treeBox->addWidget(parts.tree, 1);
    // This is the one stretch given in the column, so spare height goes to the tree while the
    // controls below keep their own size.
    column->addLayout(treeBox, 1);

    parts.fileTypeLabel = new QLabel(panel);
    parts.fileTypeLabel->setObjectName(QStringLiteral("m_pLbFileType"));
    parts.fileTypeLabel->setText(KVLanguage::text(TextFileType));
    parts.fileTypeBox = new KvComboBox(panel);
    parts.fileTypeBox->setObjectName(QStringLiteral("m_pCbFileType"));
    parts.synchronousBox = new QCheckBox(panel);
    parts.synchronousBox->setObjectName(QStringLiteral("m_CkbSynchronous"));
    parts.synchronousBox->setStyleSheet(QStringLiteral("QCheckBox:disabled\n{\n    color:rgb(60,60,60);\n}"));
    parts.synchronousBox->setText(KVLanguage::text(TextSynchronous));
    parts.calendar = new KvCalendar(QDate::currentDate(), panel);
    parts.searchButton = new QPushButton(panel);
    parts.searchButton->setObjectName(QStringLiteral("pushbutton"));
    parts.searchButton->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("serch"))));
    parts.searchButton->setText(KVLanguage::text(TextSearch));
    column->addWidget(parts.fileTypeLabel);
    column->addWidget(parts.fileTypeBox);
    column->addWidget(parts.synchronousBox);
    column->addWidget(parts.calendar);
    column->addWidget(parts.searchButton);
}

// The buttons appear from left to right in the order of the list.
QLabel* KVPlaybackRules::layOutControlBar(
    QWidget* bar, QHBoxLayout* layout, const QList<QToolButton*>& buttons)
{
    // This spacer and the equal one at the end share the spare width, which keeps the buttons
    // centred.
    layout->addItem(new QSpacerItem(125, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (QToolButton* button : buttons)
        layout->addWidget(button);
    auto* speed = new QLabel(bar);
    speed->setObjectName(QStringLiteral("Speed"));
    // With a fixed width the buttons do not shift when the speed text changes or is cleared.
    speed->setFixedWidth(30);
    layout->addWidget(speed);
    layout->addItem(new QSpacerItem(125, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return speed;
}
