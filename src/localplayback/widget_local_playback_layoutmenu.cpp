/*
 * Builds a popup of fixed size with twelve icon buttons from one static table and turns a click
 * into currentIndexChanged with a layout index. The constructor puts button i of the table in the
 * grid and connects it to the slot named in its entry; that slot emits a constant. The order of
 * the table and the constants in the slots therefore have to agree. The chosen index is not kept
 * here, it only goes out with the signal.
 */
#include "localplayback/widget_local_playback_layoutmenu.h"

#include "common/model_servicelocator.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QIcon>
#include <QToolButton>

namespace {

// One row of the table below: icon is a name that Model_ServiceLocator::iconPath turns into a
// path, and text is the source string looked up for translation.
struct ChooserButton
{
    const char* objectName;
    const char* text;
    const char* icon;
    void (Widget_local_playback_layoutMenu::*slot)();
};

// The position in this table is the layout index. Entry 7, for example, is the button "16", and
// layout16Response emits 7. A new or moved entry needs the matching change in the slots, in
// m_buttons and in the loop bound of 12.
const ChooserButton kButtons[12] = {
    { "m_pBtn1", "1", "mainview-fullscreen_2", &Widget_local_playback_layoutMenu::layout1Response },
    { "m_pBtn4", "4", "mainview-layout4_2", &Widget_local_playback_layoutMenu::layout4Response },
    { "m_pBtn6", "6", "mainview-layout6", &Widget_local_playback_layoutMenu::layout6Response },
    { "m_pBtn8", "8", "mainview-layout8", &Widget_local_playback_layoutMenu::layout8Response },
    { "m_pBtn9", "9", "mainview-layout9", &Widget_local_playback_layoutMenu::layout9Response },
    { "m_pBtn10", "10", "mainview-layout10-1", &Widget_local_playback_layoutMenu::layout10Response },
    { "m_pBtn13", "13", "mainview-layout13", &Widget_local_playback_layoutMenu::layout13Response },
    { "m_pBtn16", "16", "mainview-layout16", &Widget_local_playback_layoutMenu::layout16Response },
    { "m_pBtn17", "17", "mainview-layout17", &Widget_local_playback_layoutMenu::layout17Response },
    { "m_pBtn22", "22", "mainview-layout22", &Widget_local_playback_layoutMenu::layout22Response },
    { "m_pBtn25", "25", "mainview-layout25", &Widget_local_playback_layoutMenu::layout25Response },
    { "m_pBtn32", "32", "mainview-layout32", &Widget_local_playback_layoutMenu::layout32Response },
};

constexpr int ChooserWidth = 126;
constexpr int ChooserHeight = 91;
constexpr int ButtonsPerRow = 4;

} // namespace

Widget_local_playback_layoutMenu::Widget_local_playback_layoutMenu(QWidget* parent)
    : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_local_playback_layoutMenu"));
    setWindowTitle(QCoreApplication::translate("Widget_local_playback_layoutMenu", "Frame"));
    // Equal minimum and maximum sizes fix the popup at 126 by 91 pixels.
    setMinimumSize(ChooserWidth, ChooserHeight);
    setMaximumSize(ChooserWidth, ChooserHeight);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 12; ++i) {
        const ChooserButton& entry = kButtons[i];
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(entry.objectName));
        button->setIconSize(QSize(24, 24));
        button->setText(QCoreApplication::translate("Widget_local_playback_layoutMenu", entry.text));
        // Fills the rows from left to right: i = 6, the button "13", lands in row 1, column 2.
        grid->addWidget(button, i / ButtonsPerRow, i % ButtonsPerRow);
        connect(button, &QToolButton::clicked, this, entry.slot);
        button->setIcon(QIcon(Model_ServiceLocator::iconPath(QLatin1String(entry.icon))));
        m_buttons[i] = button;
    }
    // The style sheet knows the buttons by this one name.
    for (QToolButton* button : m_buttons)
        button->setObjectName(QStringLiteral("toolbutton"));
    // Makes the frame a top-level window although it has a parent, which still owns and deletes
    // it. Changing the flags leaves a widget hidden, so the caller has to show it.
    setWindowFlags(Qt::Popup);
}

// The way to reach one particular button, since the twelve share one object name once the
// constructor is done.
QToolButton* Widget_local_playback_layoutMenu::button(int index) const
{
    return index >= 0 && index < 12 ? m_buttons[index] : nullptr;
}

// The number emitted is the place in kButtons, not the number of tiles: layout13Response emits 6.
void Widget_local_playback_layoutMenu::layout1Response() { Q_EMIT currentIndexChanged(0); }
void Widget_local_playback_layoutMenu::layout4Response() { Q_EMIT currentIndexChanged(1); }
void Widget_local_playback_layoutMenu::layout6Response() { Q_EMIT currentIndexChanged(2); }
void Widget_local_playback_layoutMenu::layout8Response() { Q_EMIT currentIndexChanged(3); }
void Widget_local_playback_layoutMenu::layout9Response() { Q_EMIT currentIndexChanged(4); }
void Widget_local_playback_layoutMenu::layout10Response() { Q_EMIT currentIndexChanged(5); }
void Widget_local_playback_layoutMenu::layout13Response() { Q_EMIT currentIndexChanged(6); }
void Widget_local_playback_layoutMenu::layout16Response() { Q_EMIT currentIndexChanged(7); }
void Widget_local_playback_layoutMenu::layout17Response() { Q_EMIT currentIndexChanged(8); }
void Widget_local_playback_layoutMenu::layout22Response() { Q_EMIT currentIndexChanged(9); }
void Widget_local_playback_layoutMenu::layout25Response() { Q_EMIT currentIndexChanged(10); }
void Widget_local_playback_layoutMenu::layout32Response() { Q_EMIT currentIndexChanged(11); }
