/*
 * Shows the whole map small and keeps the rectangle of it that is in view. setView() changes the
 * rectangle from outside and limits it to the overview, while a drag caught by the event filter
 * moves it from inside; both repaint and emit updateEditEmapRequest, so a listener can read
 * view(). setViewRect() only stores, without limits or signal, and notifyViewChanged() announces
 * the result. Object positions use the same units, as the rectangle's corner plus an offset.
 */
#include "emap/widget_emap_thumbnails_preview.h"

#include "common/model_servicelocator.h"
#include "emap/kveditemapwidget.h"
#include "emap/kvemap.h"
#include "emap/kvemappicturefolder.h"
#include "emap/kvemaptable.h"
#include "emap/kvpiclable.h"
#include "emap/widget_emap_object.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>

widget_emap_thumbnails_preview::widget_emap_thumbnails_preview(KVEditEmapWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("widget_emap_thumbnails_preview"));
    setFixedSize(230, 180);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    toolButton = new QToolButton(this);
    toolButton->setObjectName(QStringLiteral("toolButton"));
    toolButton->setFixedSize(15, 45);
    toolButton->setCheckable(true);
    toolButton->setChecked(true);
    toolButton->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("show"))));
    layout->addWidget(toolButton);
    m_Fullwidget = new QWidget(this);
    m_Fullwidget->setObjectName(QStringLiteral("m_Fullwidget"));
    m_Fullwidget->setFixedSize(W, H);
    layout->addWidget(m_Fullwidget);

    // This rectangle, wider than the overview's 210, is what isOwnRectangle() recognises as no
    // view set yet; setView() with zero sizes gives 210 by 180 instead.
    setViewRect(QRectF(0, 0, 230, 180));
    connect(toolButton, &QToolButton::clicked, this, &widget_emap_thumbnails_preview::showPanel);
    m_Fullwidget->installEventFilter(this);
}

widget_emap_thumbnails_preview::~widget_emap_thumbnails_preview() = default;

void widget_emap_thumbnails_preview::setViewRect(const QRectF& rect)
{
    m_x = rect.x();
    m_y = rect.y();
    m_width = rect.width();
    m_height = rect.height();
}

bool widget_emap_thumbnails_preview::isOwnRectangle() const
{
    return m_x == 0 && m_y == 0 && m_width == 230 && m_height == 180;
}

void widget_emap_thumbnails_preview::setMap(KVPicLable* label)
{
    m_selectedObject = nullptr;
    m_label = label;
    setViewRect(QRectF(0, 0, 230, 180));
    m_picture = QPixmap();
    if (label && label->emap()) {
        // The overview needs the picture at its own size only.
        const QSize full = QImageReader(label->emap()->Path).size();
        // Both sides must exceed four times the overview, 840 by 720: 4000 x 3000 asks for a
        // reduced picture, 4000 x 600 does not. An unreadable file has an invalid size and does
        // not count as large.
        const bool large = full.width() > W * 4 && full.height() > H * 4;
        m_picture = QPixmap::fromImage(
            KVEmapPictureFolder::readPicture(label->emap()->Path, large ? QSize(W * 4, H * 4) : QSize()));
    }
}

void widget_emap_thumbnails_preview::notifyViewChanged()
{
    emit updateEditEmapRequest();
    m_Fullwidget->update();
}

void widget_emap_thumbnails_preview::setView(double a, double b, double dx, double dy)
{
    const double R = W - 1;
    const double B = H - 1;
    // Zero for both sizes means the whole map; dx and dy are then not used.
    if (a > -1e-11 && a < 1e-11 && b > -1e-11 && b < 1e-11) {
        setViewRect(QRectF(0, 0, W, H));
        m_Fullwidget->update();
        emit updateEditEmapRequest();
        return;
    }
    if (a > 1e-11 && b > 1e-11) {
        // Size comes before movement, so the shift further down is limited with the new size.
        if (a != m_width) {
            if (a == W) {
                m_x = 0;
                m_width = W;
            } else if (m_x + a > R) {
                // The right edge is kept at 209: from m_x 150, a width of 100 would end at 250, so
                // m_x becomes 109. A width of 209 or more that gets here is taken as the whole
                // 210.
                if (R - a < 1e-11) {
                    m_x = 0;
                    m_width = W;
                } else {
                    m_x = R - a;
                    m_width = a;
                }
            } else {
                m_width = a;
            }
        }
        if (b != m_height) {
            if (b == H) {
                m_y = 0;
                m_height = H;
            } else if (m_y + b > B) {
                if (B - b < 1e-9) {
                    m_y = 0;
                    m_height = H;
                } else {
                    m_y = B - b;
                    m_height = b;
                }
            } else {
                m_height = b;
            }
        }
        if (dx > 1e-9) {
            // The shift is cut at the edge: m_x 100, width 80 and dx 40 would reach 220, so m_x
            // becomes 129. At the full width of 210 this gives -1, which is then raised to 0.
            if (m_x + m_width + dx > R) {
                m_x = R - m_width;
                if (m_x < 1e-7)
                    m_x = 0;
            } else {
                m_x += dx;
            }
        } else if (dx < -1e-9) {
            m_x += dx;
            if (m_x < 1e-8)
                m_x = 0;
        }
        if (dy > 1e-8) {
            if (m_y + m_height + dy > B) {
                m_y = B - m_height;
                if (m_y < 1e-7)
                    m_y = 0;
            } else {
                m_y += dy;
            }
        } else if (dy < -1e-9 || (dy > 1e-9 && dy <= 1e-8)) {
            m_y += dy;
            if (m_y < 0)
                m_y = 0;
        }
    }
    emit updateEditEmapRequest();
    m_Fullwidget->update();
}

bool widget_emap_thumbnails_preview::saveObjectOffset(double ox, double oy, Widget_emap_Object* object)
{
    if (!object || !object->emapObject())
        return false;
    // Either offset may be zero, but not both, and neither may be negative. With V's corner at 30,
    // 20 an offset of 5, 8 is stored as 35, 28.
    if (std::abs(ox) < 1e-14 && std::abs(oy) < 1e-14)
        return false;
    if (ox < -1e-14 || oy < -1e-14)
        return false;
    KVEmapObject* record = object->emapObject();
    record->CoordinateX = m_x + ox;
    record->CoordinateY = m_y + oy;
    KVEmapObjectTable table;
    return table.updateObject(record);
}

void widget_emap_thumbnails_preview::showPanel(bool)
{
    if (m_Fullwidget->isVisible()) {
        m_Fullwidget->hide();
        toolButton->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("hide"))));
    } else {
        m_Fullwidget->show();
        toolButton->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("show"))));
    }
}

void widget_emap_thumbnails_preview::paintFullMap()
{
    QPainter painter(m_Fullwidget);
    const QRect all = m_Fullwidget->rect();
    if (!m_picture.isNull())
        painter.drawPixmap(all, m_picture);
    // Half transparent, so the map shows through the mark. The frame lines are drawn last and
    // cover its outline at the border.
    painter.setBrush(QColor(248, 252, 127, 127));
    painter.setPen(QPen(Qt::black, 5));
    painter.drawRect(view());
    painter.drawLine(all.topLeft(), all.topRight());
    painter.drawLine(all.topRight(), all.bottomRight());
    painter.drawLine(all.bottomRight(), all.bottomLeft());
    painter.drawLine(all.bottomLeft(), all.topLeft());
}

// Returns true for m_Fullwidget's events, so that widget's own handlers get none of them.
bool widget_emap_thumbnails_preview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_Fullwidget)
        return QWidget::eventFilter(watched, event);
    const bool shown = !m_Fullwidget->isHidden();
    switch (event->type()) {
    case QEvent::Paint:
        if (shown)
            paintFullMap();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint point = mouse->position().toPoint();
        if (shown && view().contains(point)) {
            if (event->type() == QEvent::MouseMove) {
                int dx = point.x() - m_pressX;
                int dy = point.y() - m_pressY;
                // A step that would cross the border is dropped, not cut: with m_x 120 and width
                // 80, a dx of 15 would reach 215 and becomes 0. Each axis is checked alone, so a
                // drag can still slide along an edge.
                if ((dx > 0 && m_x + dx + m_width > W) || (dx < 0 && m_x + dx < 0))
                    dx = 0;
                if ((dy > 0 && m_y + dy + m_height > H) || (dy < 0 && m_y + dy < 0))
                    dy = 0;
                m_x += dx;
                m_y += dy;
                m_Fullwidget->update();
                emit updateEditEmapRequest();
            }
            // Moved on with each event, so the next dx is the step since the last one and not
            // since the press.
            m_pressX = point.x();
            m_pressY = point.y();
            event->accept();
        }
        // With no view set the rectangle can't be dragged, and the ignored event goes on to the
        // parent widget.
        if (isOwnRectangle()) {
            m_pressX = 0;
            m_pressY = 0;
            event->ignore();
        }
        break;
    }
    default:
        break;
    }
    return true;
}
