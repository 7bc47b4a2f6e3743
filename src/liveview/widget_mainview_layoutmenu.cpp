/*
 * Builds the popup from which the user picks a tile layout and reports the choice as a layout
 * index. The constructor walks a constant table and makes one button per entry, wiring its click
 * to the handler named there. Each handler emits currentIndexChanged with its own ScreenLayout
 * constant. The menu keeps no current selection, so picking the same layout twice emits twice, and
 * applying it is up to whoever is connected.
 */
#include "liveview/widget_mainview_layoutmenu.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "liveview/screenlayoutindex.h"

#include <QGridLayout>
#include <QIcon>
#include <QToolButton>

namespace {

constexpr int kMenuWidth = 255;
constexpr int kMenuHeight = 140;
constexpr int kButtonsPerRow = 6;
constexpr int kIconSide = 24;

// One button of the menu. The entry's place in the table decides only where the button sits; the
// index sent on a click comes from the handler, so an entry and its response must be kept matched
// by hand.
struct LayoutButton
{
    const char* icon;
    // The caption's text number, or 0 for a caption that is the same in every language.
    int textNumber;
    // Read only when textNumber is 0, and must then be set; the other entries leave it null.
    const char* fixedCaption;
    // A pointer to member, so the constructor's loop can connect each button to a different
    // handler without a switch.
    void (Widget_MainView_LayoutMenu::*response)();
};

// In ScreenLayoutIndex order. The second shapes of ten and thirteen tiles have no text of
// their own in the language files, so they show the bare counts.
const LayoutButton kButtons[ScreenLayoutCount] = {
    { "mainview-fullscreen_2", 1594, nullptr, &Widget_MainView_LayoutMenu::layout1Response },
    { "mainview-layout4_2", 1595, nullptr, &Widget_MainView_LayoutMenu::layout4Response },
    { "mainview-layout6", 1596, nullptr, &Widget_MainView_LayoutMenu::layout6Response },
    { "mainview-layout8", 1597, nullptr, &Widget_MainView_LayoutMenu::layout8Response },
    { "mainview-layout9", 1598, nullptr, &Widget_MainView_LayoutMenu::layout9Response },
    { "mainview-layout10", 1599, nullptr, &Widget_MainView_LayoutMenu::layout10Response },
    { "mainview-layout10-1", 0, "10", &Widget_MainView_LayoutMenu::layout101Response },
    { "mainview-layout13", 1600, nullptr, &Widget_MainView_LayoutMenu::layout13Response },
    { "mainview-layout13-1", 0, "13", &Widget_MainView_LayoutMenu::layout131Response },
    { "mainview-layout14", 1601, nullptr, &Widget_MainView_LayoutMenu::layout14Response },
    { "mainview-layout16", 1602, nullptr, &Widget_MainView_LayoutMenu::layout16Response },
    { "mainview-layout17", 1603, nullptr, &Widget_MainView_LayoutMenu::layout17Response },
    { "mainview-layout19", 1604, nullptr, &Widget_MainView_LayoutMenu::layout19Response },
    { "mainview-layout22", 1605, nullptr, &Widget_MainView_LayoutMenu::layout22Response },
    { "mainview-layout25", 1606, nullptr, &Widget_MainView_LayoutMenu::layout25Response },
    { "mainview-layout32", 1607, nullptr, &Widget_MainView_LayoutMenu::layout32Response },
    { "mainview-layout64", 1608, nullptr, &Widget_MainView_LayoutMenu::layout64Response },
    { "mainview-layout128", 1609, nullptr, &Widget_MainView_LayoutMenu::layout128Response },
};

} // namespace

// The captions are looked up once here, so a menu that already exists keeps its texts if the
// language changes later. The buttons are children of the frame and are deleted with it.
Widget_MainView_LayoutMenu::Widget_MainView_LayoutMenu(QWidget* parent)
    : QFrame(parent)
    , m_pGridLayout(new QGridLayout(this))
{
    // Equal minimum and maximum fix the popup's size. Three rows of six buttons share it, so a
    // further row would have to fit into the same height unless kMenuHeight grows.
    setMinimumSize(kMenuWidth, kMenuHeight);
    setMaximumSize(kMenuWidth, kMenuHeight);
    setStyleSheet(QString());
    m_pGridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_pGridLayout->setSpacing(0);
    m_pGridLayout->setContentsMargins(0, 0, 0, 0);

    for (int index = 0; index < ScreenLayoutCount; ++index) {
        const LayoutButton& entry = kButtons[index];
        auto* button = new QToolButton(this);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kIconSide, kIconSide));
        button->setIcon(QIcon(Model_ServiceLocator::iconPath(QLatin1String(entry.icon))));
        button->setText(
            entry.textNumber ? KVLanguage::text(entry.textNumber) : QLatin1String(entry.fixedCaption));
        // Named as the application style sheet draws borderless tool buttons, not by layout.
        button->setObjectName(QStringLiteral("toolbutton"));
        // Fills the grid row by row: index 5 lands in row 0, column 5, index 6 starts row 1 at
        // column 0, and index 17 ends row 2 at column 5.
        m_pGridLayout->addWidget(button, index / kButtonsPerRow, index % kButtonsPerRow);
        connect(button, &QToolButton::clicked, this, entry.response);
    }

    // Makes the frame a top-level window despite its parent, and Qt closes it on a click outside.
    // A click on one of its own buttons does not close it by itself.
    setWindowFlags(Qt::Popup);
}

Widget_MainView_LayoutMenu::~Widget_MainView_LayoutMenu() = default;

void Widget_MainView_LayoutMenu::layout1Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout1);
}

void Widget_MainView_LayoutMenu::layout4Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout4);
}

void Widget_MainView_LayoutMenu::layout6Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout6);
}

void Widget_MainView_LayoutMenu::layout8Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout8);
}

void Widget_MainView_LayoutMenu::layout9Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout9);
}

void Widget_MainView_LayoutMenu::layout10Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout10);
}

// The name means the second ten-tile shape, not 101 tiles; its button is the one captioned "10".
void Widget_MainView_LayoutMenu::layout101Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout101);
}

void Widget_MainView_LayoutMenu::layout13Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout13);
}

// Likewise the second thirteen-tile shape, captioned "13", and not a layout of 131 tiles.
void Widget_MainView_LayoutMenu::layout131Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout131);
}

void Widget_MainView_LayoutMenu::layout14Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout14);
}

void Widget_MainView_LayoutMenu::layout16Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout16);
}

void Widget_MainView_LayoutMenu::layout17Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout17);
}

void Widget_MainView_LayoutMenu::layout19Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout19);
}

void Widget_MainView_LayoutMenu::layout22Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout22);
}

void Widget_MainView_LayoutMenu::layout25Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout25);
}

void Widget_MainView_LayoutMenu::layout32Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout32);
}

void Widget_MainView_LayoutMenu::layout64Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout64);
}

// As in the other handlers, the value sent is the layout's index, not its tile count, so a
// receiver must not read it as a number of tiles.
void Widget_MainView_LayoutMenu::layout128Response()
{
    Q_EMIT currentIndexChanged(ScreenLayout128);
}
