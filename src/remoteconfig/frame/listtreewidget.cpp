/*
 * Builds the category column as ten button-and-container pairs stacked in one layout and hands out
 * access to their parts by index. The constructor fills three parallel arrays, so one index
 * reaches a category's button, its container and the container's layout, and the other methods
 * loop over those arrays or look something up in them. No signal is connected here: whoever adds
 * page buttons must enlarge the containers, and whoever handles the clicks must show and hide
 * them.
 */
#include "remoteconfig/frame/listtreewidget.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Category texts are numbered on from here in category order: category 0 takes 223 and category 7
// takes 230.
constexpr int FirstCategoryText = 223;
constexpr int NamedCategories = 8;
const char* const CategoryIcons[NamedCategories] = { "remote_Display", "remote_Record", "remote_Network",
    "remote_Alarm", "remote_Device", "remote_System", "remote_Advanced", "remote_In_Analysis" };

} // namespace

ListTreeWidget::ListTreeWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ListTreeWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QFont font;
    font.setPointSize(13);
    for (int i = 0; i < CategoryCount; ++i) {
        auto* button = new QPushButton(this);
        button->setCheckable(true);
        button->setFixedHeight(32);
        button->setFont(font);
        button->setIconSize(QSize(35, 35));
        button->setObjectName(QStringLiteral("treeList"));
        if (i < NamedCategories) {
            button->setText(KVLanguage::text(FirstCategoryText + i));
            button->setIcon(QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(CategoryIcons[i]))));
        } else {
            // The unnamed categories still get a button and a container, so no index below
            // CategoryCount has a null entry in the arrays.
            button->hide();
        }
        auto* list = new QWidget(this);
        // Height 0 marks a category without pages. RemoteSetWidget adds the height of each page
        // button to it and hides the categories that are still at 0 afterwards.
        list->setFixedHeight(0);
        auto* listLayout = new QVBoxLayout(list);
        listLayout->setContentsMargins(0, 0, 0, 0);
        listLayout->setSpacing(0);
        list->hide();
        layout->addWidget(button);
        layout->addWidget(list);
        m_buttons[size_t(i)] = button;
        m_lists[size_t(i)] = list;
        m_layouts[size_t(i)] = listLayout;
    }
    layout->addStretch();
}

void ListTreeWidget::setCategoryFont(const QFont& font)
{
    for (QPushButton* button : m_buttons)
        button->setFont(font);
}

void ListTreeWidget::setCategoryIconSize(const QSize& size)
{
    for (QPushButton* button : m_buttons)
        button->setIconSize(size);
}

void ListTreeWidget::setCategoryListObjectName(const QString& name)
{
    for (QWidget* list : m_lists)
        list->setObjectName(name);
}

void ListTreeWidget::setCategoryVisible(int index, bool visible)
{
    if (index < 0 || index >= CategoryCount)
        return;
    m_buttons[size_t(index)]->setVisible(visible);
    // The container follows only while the button is checked, so showing a collapsed category
    // again does not open it.
    m_lists[size_t(index)]->setVisible(visible && m_buttons[size_t(index)]->isChecked());
}

void ListTreeWidget::setCategoryHeight(int height)
{
    for (QPushButton* button : m_buttons)
        button->setFixedHeight(height);
}

void ListTreeWidget::setCategoryText(const QString& text)
{
    for (QPushButton* button : m_buttons)
        button->setText(text);
}

void ListTreeWidget::setCategoryObjectName(const QString& name)
{
    for (QPushButton* button : m_buttons)
        button->setObjectName(name);
}

void ListTreeWidget::setCategoryListSize(int index, int width, int height)
{
    if (index >= 0 && index < CategoryCount)
        m_lists[size_t(index)]->setFixedSize(width, height);
}

QPushButton* ListTreeWidget::categoryButton(int index) const
{
    // An index out of range gives null. Callers can therefore pass on the -1 that categoryOf
    // returns for an unknown button and test the pointer alone.
    return index >= 0 && index < CategoryCount ? m_buttons[size_t(index)] : nullptr;
}

QWidget* ListTreeWidget::categoryList(int index) const
{
    return index >= 0 && index < CategoryCount ? m_lists[size_t(index)] : nullptr;
}

QVBoxLayout* ListTreeWidget::categoryLayout(int index) const
{
    return index >= 0 && index < CategoryCount ? m_layouts[size_t(index)] : nullptr;
}

int ListTreeWidget::categoryOf(const QObject* button) const
{
    for (int i = 0; i < CategoryCount; ++i) {
        if (m_buttons[size_t(i)] == button)
            return i;
    }
    return -1;
}
