/*
 * Paints a capture icon centred in the cells that carry a marker text. The cell itself is drawn
 * first by the base class, then the button goes on top through the application style, so no widget
 * is created per cell.
 */
#include "widgets/kvbuttonitemdelegate.h"

#include "common/model_servicelocator.h"
#include "widgets/kvdelegatepainting.h"

#include <QApplication>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace {
constexpr int ButtonSize = 24;

QIcon captureIcon()
{
    return QIcon(Model_ServiceLocator::iconPath(QStringLiteral("playback-capture")));
}
} // namespace

KvButtonItemDelegate::KvButtonItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_pButton(std::make_unique<QToolButton>())
{
    m_pButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_pButton->setIcon(captureIcon());
    m_pButton->setStyleSheet(QStringLiteral("border:0px;"));
}

KvButtonItemDelegate::~KvButtonItemDelegate() = default;

// A cell at (100, 40) of 80 x 30 gives a button at (128, 43). In a cell smaller than 24 pixels the
// offset turns negative and the button overhangs it.
QRect KvButtonItemDelegate::buttonRect(const QRect& cell)
{
    return QRect(cell.left() + (cell.width() - ButtonSize) / 2, cell.top() + (cell.height() - ButtonSize) / 2,
        ButtonSize, ButtonSize);
}

void KvButtonItemDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, KvDelegatePainting::withoutFocus(option), index);

    // Cells without a marker keep the plain look already painted above.
    const QVariant marker = index.data(Qt::UserRole);
    if (marker.isNull() || marker.toString().isEmpty())
        return;

    QStyleOptionToolButton button;
    button.state = QStyle::State_Enabled | QStyle::State_HasFocus | QStyle::State_AutoRaise;
    button.rect = buttonRect(option.rect);
    button.toolButtonStyle = Qt::ToolButtonIconOnly;
    button.icon = captureIcon();
    button.iconSize = QSize(ButtonSize, ButtonSize);
    QApplication::style()->drawComplexControl(QStyle::CC_ToolButton, &button, painter);
}
