#include "mainwindow/widget_titlebar.h"

#include "common/kvappinfo.h"
#include "common/model_servicelocator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolButton>

namespace {

QToolButton* makeButton(const QString& iconName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon(Model_ServiceLocator::iconPath(iconName)));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

Widget_TitleBar::Widget_TitleBar(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("widget_titlebar"));
    setFixedHeight(30);

    m_pIcon = new QLabel(this);
    const QPixmap icon(KVAppInfo::windowIconPath());
    if (!icon.isNull())
        m_pIcon->setPixmap(icon.scaled(24, 24, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_pTitle = new QLabel(KVAppInfo::appName(), this);
    m_pTitle->setAlignment(Qt::AlignCenter);

    m_pMinButton = makeButton(QStringLiteral("minbutton"), this);
    m_pMaxButton = makeButton(QStringLiteral("maxbutton"), this);
    m_pCloseButton = makeButton(QStringLiteral("closebutton"), this);
    m_pLockButton = makeButton(QStringLiteral("lockbutton"), this);

    m_pRow = new QHBoxLayout(this);
    m_pRow->setSpacing(0);
    m_pRow->setContentsMargins(0, 0, 0, 0);
    m_pRow->addWidget(m_pIcon);
    m_pRow->addStretch(1);
    m_pRow->addWidget(m_pLockButton);
    m_pRow->addWidget(m_pMinButton);
    m_pRow->addWidget(m_pMaxButton);
    m_pRow->addWidget(m_pCloseButton);
}

void Widget_TitleBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Outside the row, so the name stays centred over the whole bar whatever the row holds.
    m_pTitle->setGeometry(0, 0, width(), height());
    m_pTitle->lower();
}

void Widget_TitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_lastPos = event->globalPosition().toPoint();
        m_dragging = true;
    }
    event->ignore();
}

void Widget_TitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        m_curPos = event->globalPosition().toPoint();
        Q_EMIT moveWindowRequest(m_curPos - m_lastPos);
        m_lastPos = m_curPos;
    }
    event->ignore();
}

void Widget_TitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    event->ignore();
}

void Widget_TitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    Q_EMIT maxWindowRequest();
    event->ignore();
}
