#include "emap/kveditemapwidget.h"

#include "alarm/model_alarms.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupsmodel.h"
#include "emap/kvemap.h"
#include "emap/kvemaptable.h"
#include "emap/kvemappicturefolder.h"
#include "emap/kvpiclable.h"
#include "emap/widget_emap_movepanel.h"
#include "emap/widget_emap_object.h"
#include "emap/widget_emap_thumbnails_preview.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QWheelEvent>

#include <cmath>

Q_LOGGING_CATEGORY(lcEmapCanvas, "kv.emap")

namespace {

constexpr double kW = widget_emap_thumbnails_preview::W;
constexpr double kH = widget_emap_thumbnails_preview::H;
// Saving the map and its objects failed; nothing of it was stored.
constexpr int kSaveFailedText = 9352;
// Pan step of the arrows, in overview units.
constexpr double kStep = 3;

bool nearlyEqual(double a, double b)
{
    return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
}

} // namespace

KVEditEmapWidget::KVEditEmapWidget(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    m_movePanel = new Widget_emap_movePanel(this);
    m_movePanel->hide();
    m_preview = new widget_emap_thumbnails_preview(this);
    m_preview->hide();

    connect(m_movePanel, &Widget_emap_movePanel::forwordToDown, this, &KVEditEmapWidget::forwordToDown);
    connect(m_movePanel, &Widget_emap_movePanel::fullScreen, this, &KVEditEmapWidget::fullScreen);
    connect(m_movePanel, &Widget_emap_movePanel::forwordToRight, this, &KVEditEmapWidget::forwordToRight);
    connect(m_movePanel, &Widget_emap_movePanel::forwordToUp, this, &KVEditEmapWidget::forwordToUp);
    connect(m_movePanel, &Widget_emap_movePanel::forwordToLeft, this, &KVEditEmapWidget::forwordToLeft);
    connect(m_movePanel, &Widget_emap_movePanel::larger, this, &KVEditEmapWidget::largerres);
    connect(m_movePanel, &Widget_emap_movePanel::smaller, this, &KVEditEmapWidget::smaller);
    connect(m_movePanel, &Widget_emap_movePanel::valueChangedReq, this, &KVEditEmapWidget::valueChangedRes);
    connect(m_preview, &widget_emap_thumbnails_preview::updateEditEmapRequest, this,
        &KVEditEmapWidget::updateEditEmapRes);
    if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel()) {
        connect(groups, &KVGroupsModel::deleteItemForhotSpotDeleted, this,
            qOverload<QList<int>>(&KVEditEmapWidget::deleteEmapObject));
    }
    if (Model_Alarms* alarms = Model_ServiceLocator::alarmsModel()) {
        connect(alarms, &Model_Alarms::sendAlarmInfoForEmap, this, &KVEditEmapWidget::processArrivedAlarm);
        connect(alarms, &Model_Alarms::clearAllAlarmForEmap, this, &KVEditEmapWidget::ProcessClearAllAlarmReq);
    }
}

KVEditEmapWidget::~KVEditEmapWidget()
{
    m_label = nullptr;
    if (m_liveDialog)
        delete m_liveDialog;
}

// --- zoom and pan ----------------------------------------------------------------------

void KVEditEmapWidget::forwordToLeft()
{
    const QRectF v = m_preview->view();
    m_preview->setView(v.width(), v.height(), -kStep, 0);
}

void KVEditEmapWidget::forwordToUp()
{
    const QRectF v = m_preview->view();
    m_preview->setView(v.width(), v.height(), 0, -kStep);
}

void KVEditEmapWidget::forwordToDown()
{
    const QRectF v = m_preview->view();
    m_preview->setView(v.width(), v.height(), 0, kStep);
}

void KVEditEmapWidget::forwordToRight()
{
    const QRectF v = m_preview->view();
    m_preview->setView(v.width(), v.height(), kStep, 0);
}

void KVEditEmapWidget::setSlider(int value)
{
    // The slider's range bounds the zoom; a value equal to the current one changes nothing.
    m_movePanel->slider()->setValue(value);
}

void KVEditEmapWidget::fullScreen()
{
    setSlider(int(m_fit * 100));
}

void KVEditEmapWidget::largerres()
{
    int value = int(m_zoom * 1.07 * 100);
    if (value == int(m_zoom * 100))
        value += 4;
    setSlider(value);
}

void KVEditEmapWidget::moveContinue()
{
}

void KVEditEmapWidget::smaller()
{
    setSlider(int(m_zoom / 1.07 * 100));
}

void KVEditEmapWidget::valueChangedRes(int value)
{
    m_zoom = value / 100.0;
    zoomEmap(0, 0);
}

void KVEditEmapWidget::computeFit(int width, int height)
{
    const double a = width ? width : this->width();
    const double b = height ? height : this->height();
    if (m_picture.width() <= 0 || m_picture.height() <= 0) {
        m_fit = 0;
        return;
    }
    m_fit = std::min(a / m_picture.width(), b / m_picture.height());
}

void KVEditEmapWidget::computeDrawn(int width, int height)
{
    double a = width;
    double b = height;
    if (width == 0 && height == 0) {
        a = this->width();
        b = this->height();
    }
    const double zw = m_picture.width() * m_zoom;
    const double zh = m_picture.height() * m_zoom;
    if (a >= zw && zh <= b)
        m_drawn = QRectF((a - zw) * 0.5, (b - zh) * 0.5, zw, zh);
    else if (a < zw && zh > b)
        m_drawn = QRectF(0, 0, a, b);
    else if (a > zw)
        m_drawn = QRectF((a - zw) * 0.5, 0, zw, this->height());
    else if (zh < b)
        m_drawn = QRectF(0, (b - zh) * 0.5, this->width(), zh);
}

void KVEditEmapWidget::zoomEmap(int width, int height)
{
    if (!m_preview)
        return;
    double a = width;
    double b = height;
    if (width == 0 && height == 0) {
        a = this->width();
        b = this->height();
    }
    computeDrawn(width, height);
    const double zw = m_picture.width() * m_zoom;
    const double zh = m_picture.height() * m_zoom;
    if ((a >= zw && zh <= b) || zw <= 0 || zh <= 0)
        m_preview->setView(0, 0, 0, 0);
    else
        m_preview->setView(a * kW / zw, b * kH / zh, 0, 0);
}

void KVEditEmapWidget::layoutEmap(int width, int height)
{
    computeDrawn(width, height);
    m_preview->notifyViewChanged();
}

QPointF KVEditEmapWidget::toOverview(const QPointF& point) const
{
    const QRectF v = m_preview->view();
    if (m_drawn.width() <= 0 || m_drawn.height() <= 0)
        return v.topLeft();
    return QPointF(v.x() + std::trunc(point.x() - m_drawn.x()) * v.width() / m_drawn.width(),
        v.y() + std::trunc(point.y() - m_drawn.y()) * v.height() / m_drawn.height());
}

QPoint KVEditEmapWidget::objectCorner(double x, double y) const
{
    const QRectF v = m_preview->view();
    if (v.width() <= 0 || v.height() <= 0)
        return QPoint(int(m_drawn.x()) - 20, int(m_drawn.y()) - 20);
    return QPoint(int(std::trunc(m_drawn.x() + (x - v.x()) * m_drawn.width() / v.width() - 20)),
        int(std::trunc(m_drawn.y() + (y - v.y()) * m_drawn.height() / v.height() - 20)));
}

void KVEditEmapWidget::updateEditEmapRes()
{
    const QRectF v = m_preview->view();
    const double pw = m_picture.width();
    const double ph = m_picture.height();
    if (nearlyEqual(v.x(), 0) && nearlyEqual(v.y(), 0) && nearlyEqual(v.width(), kW) &&
        nearlyEqual(v.height(), kH))
        m_source = QRectF(0, 0, pw, ph);
    else
        m_source = QRectF(v.x() * pw / kW, v.y() * ph / kH, v.width() * pw / kW, v.height() * ph / kH);
    update();
    for (Widget_emap_Object* object : std::as_const(m_preview->m_objects)) {
        if (object->isHidden() || !object->emapObject())
            continue;
        object->move(objectCorner(object->emapObject()->CoordinateX, object->emapObject()->CoordinateY));
    }
}

// --- opening and closing -------------------------------------------------------------------

void KVEditEmapWidget::loadPicture()
{
    m_picture = QPixmap();
    if (m_label && m_label->emap())
        m_picture = QPixmap::fromImage(KVEmapPictureFolder::readPicture(m_label->emap()->Path));
}

void KVEditEmapWidget::showPanels(int width)
{
    m_movePanel->move(10, 10);
    m_movePanel->show();
    if (m_zoom > 1e-12) {
        setSlider(int(m_zoom * 100));
    } else {
        setSlider(int(m_fit * 100));
        m_zoom = m_fit;
    }
    m_preview->move(width - m_preview->width(), height() - m_preview->height());
    m_preview->show();
    setObjectName(QStringLiteral("Emap_edit"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void KVEditEmapWidget::loadObjects()
{
    KVEmap* emap = m_label->emap();
    m_preview->m_objects.clear();
    QList<KVEmapObject*> records;
    {
        KVEmapObjectTable table;
        records = table.getObjectsOfMap(emap->ID);
    }
    QList<qint64> channelIds;
    for (KVEmapObject* record : std::as_const(records)) {
        auto* object = new Widget_emap_Object(record, this);
        // The record lives as long as the widget that shows it.
        record->setParent(object);
        object->setEditModeQuery([this] { return m_editMode; });
        object->show();
        m_preview->m_objects.append(object);
        connect(object, &Widget_emap_Object::eMapObjectPress, this, &KVEditEmapWidget::ProcessEmapObjectPress);
        connect(object, &Widget_emap_Object::eMapObjectDBPress, this,
            &KVEditEmapWidget::ProcessEmapObjectDBPress);
        channelIds.append(record->ChannelID);
    }
    m_channels.clear();
    if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel())
        m_channels = groups->markMapChannels(channelIds);
}

void KVEditEmapWidget::openEmap(KVPicLable* label, int width, int height)
{
    if (!label || !label->emap())
        return;
    m_label = label;
    KVEmap* emap = label->emap();
    if (emap->ZoomRate > -1e-9 && emap->ZoomRate < 1e-9) {
        m_editMode = true;
        m_preview->setMap(label);
        loadPicture();
        emit showNewMapEditButtonsReq();
        computeFit(width, height);
        showPanels(width);
        zoomEmap(width, height);
    } else {
        m_zoom = emap->ZoomRate > 1e-9 ? emap->ZoomRate : m_fit;
        m_editMode = false;
        m_preview->setMap(label);
        loadPicture();
        computeFit(width, height);
        showPanels(width);
        // Setting the slider rounded the zoom to a whole percentage: the saved one holds.
        m_zoom = emap->ZoomRate >= 0 ? emap->ZoomRate : m_fit;
        loadObjects();
        m_preview->setViewRect(QRectF(emap->CoordinateX, emap->CoordinateY, emap->Width, emap->Height));
        layoutEmap(width, height);
    }
    m_preview->raise();
    update();
}

bool KVEditEmapWidget::saveAndCloseEmap()
{
    if (!m_label || !m_label->emap())
        return true;
    KVEmap* emap = m_label->emap();
    KVEmap stored(*emap);
    const QRectF v = m_preview->view();
    stored.ZoomRate = m_zoom;
    stored.CoordinateX = v.x();
    stored.CoordinateY = v.y();
    stored.Width = v.width();
    stored.Height = v.height();

    // The map and its objects are stored whole or not at all.
    KVDatabase db;
    const bool begun = db.beginTransaction();
    bool written = begun;
    if (written) {
        KVEmapTable maps;
        written = maps.updateEmap(&stored);
    }
    if (written) {
        KVEmapObjectTable objects;
        for (Widget_emap_Object* object : std::as_const(m_preview->m_objects)) {
            if (object->emapObject() && !objects.updateObject(object->emapObject())) {
                written = false;
                break;
            }
        }
    }
    if (written)
        written = db.commitTransaction();
    if (!written) {
        if (begun)
            db.rollbackTransaction();
        qCWarning(lcEmapCanvas) << "saving the map failed; nothing of it was stored";
        if (Model_MsgHelper* helper = Model_MsgHelper::instance())
            helper->showMessage(KVLanguage::text(kSaveFailedText));
    } else {
        emap->ZoomRate = stored.ZoomRate;
        emap->CoordinateX = stored.CoordinateX;
        emap->CoordinateY = stored.CoordinateY;
        emap->Width = stored.Width;
        emap->Height = stored.Height;
    }
    emap->opened = false;
    const QList<Widget_emap_Object*> objects = m_preview->m_objects;
    m_preview->m_objects.clear();
    for (Widget_emap_Object* object : objects)
        delete object;
    m_preview->m_selectedObject = nullptr;
    m_zoom = 0;
    m_label = nullptr;
    return written;
}

void KVEditEmapWidget::resetEmap()
{
    m_zoom = 0;
    m_label = nullptr;
    m_picture = QPixmap();
    m_fit = 0;
}

void KVEditEmapWidget::applyEmapChange(KVEmap* changed)
{
    if (!changed || !m_label || !m_label->emap())
        return;
    KVEmap* emap = m_label->emap();
    emap->ID = changed->ID;
    emap->Name = changed->Name;
    emap->Path = changed->Path;
    emap->ZoomRate = changed->ZoomRate;
    emap->CoordinateX = changed->CoordinateX;
    emap->CoordinateY = changed->CoordinateY;
    emap->Width = changed->Width;
    emap->Height = changed->Height;
    loadPicture();
    computeFit(0, 0);
    m_preview->setMap(m_label);
    m_label->update();
    update();
}

bool KVEditEmapWidget::hasChannel(int channelId) const
{
    for (const Widget_emap_Object* object : std::as_const(m_preview->m_objects)) {
        if (object->emapObject() && object->emapObject()->ChannelID == qint64(channelId))
            return true;
    }
    return false;
}

bool KVEditEmapWidget::unmarkChannel(qint64 channelId)
{
    KVGroupChannel* channel = m_channels.take(channelId);
    if (!channel)
        return false;
    channel->onMap = false;
    if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel())
        groups->updateChannel(channel);
    return true;
}

void KVEditEmapWidget::selectChannelObject(int channelId)
{
    if (m_preview->m_selectedObject)
        m_preview->m_selectedObject->unselect();
    m_preview->m_selectedObject = nullptr;
    if (!m_label || !m_label->emap())
        return;
    for (Widget_emap_Object* object : std::as_const(m_preview->m_objects)) {
        const KVEmapObject* record = object->emapObject();
        if (record && record->ChannelID == qint64(channelId) && record->EmapID == m_label->emap()->ID) {
            object->select();
            m_preview->m_selectedObject = object;
            return;
        }
    }
}

void KVEditEmapWidget::closeLiveWindow()
{
    if (m_liveDialog)
        delete m_liveDialog;
    m_liveDialog = nullptr;
}

// --- the objects on the map (their behaviour comes with the object editing) -----------------

void KVEditEmapWidget::deleteEmapObject()
{
}

void KVEditEmapWidget::deleteEmapObject(QList<int>)
{
}

void KVEditEmapWidget::modifyEmapObject()
{
}

void KVEditEmapWidget::deleteEmapUpdateTree(QList<int>)
{
}

void KVEditEmapWidget::processArrivedAlarm(Model_Alarm*, KVGroupChannel*)
{
}

void KVEditEmapWidget::ProcessClearAllAlarmReq()
{
}

void KVEditEmapWidget::updateEmapObjectColor(QString)
{
}

void KVEditEmapWidget::updateEmapObjectName(QString)
{
}

void KVEditEmapWidget::addHotRegion()
{
}

void KVEditEmapWidget::clearAllAlarm()
{
}

void KVEditEmapWidget::ProcessEmapObjectPress()
{
}

void KVEditEmapWidget::ProcessEmapObjectDBPress()
{
}

void KVEditEmapWidget::delDialog()
{
    m_liveDialog = nullptr;
}

// --- events ----------------------------------------------------------------------------------

bool KVEditEmapWidget::inOverviewArea(const QPoint& point) const
{
    return point.x() >= width() - kW && point.x() <= width() - 1 && point.y() >= height() - kH &&
        point.y() <= height() - 1;
}

void KVEditEmapWidget::mousePressEvent(QMouseEvent* event)
{
    if (m_preview->m_selectedObject) {
        m_preview->m_selectedObject->unselect();
        m_preview->m_selectedObject = nullptr;
    }
    emit showEditEmapObjectButton(false, -1);
    const QPoint point = event->position().toPoint();
    if (inOverviewArea(point)) {
        m_dragX = -1;
        m_dragY = -1;
        event->ignore();
        return;
    }
    if (rect().contains(point)) {
        m_dragX = point.x();
        m_dragY = point.y();
        event->accept();
    }
}

void KVEditEmapWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}

void KVEditEmapWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit modifyMapReq();
}

void KVEditEmapWidget::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
    // Moving a selected object belongs to the object editing.
    if (m_preview->m_selectedObject)
        return;
    const QPoint point = event->position().toPoint();
    if (inOverviewArea(point) || m_dragX == -1 || m_dragY == -1)
        return;
    if (m_fit > -1e-10 && m_fit < 1e-10)
        return;
    if (width() > m_picture.width() * m_zoom && height() > m_picture.height() * m_zoom)
        return;
    if (!rect().contains(point))
        return;
    const QRectF v = m_preview->view();
    m_preview->setView(v.width(), v.height(), (m_dragX - point.x()) * v.width() / width(),
        (m_dragY - point.y()) * v.height() / height());
    m_dragX = point.x();
    m_dragY = point.y();
}

void KVEditEmapWidget::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().y() > 0)
        setSlider(int(m_zoom * 1.1 * 100));
    else
        setSlider(int(m_zoom / 1.1 * 100));
}

void KVEditEmapWidget::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull() || m_drawn.isEmpty())
        return;
    QPainter painter(this);
    painter.save();
    painter.drawPixmap(m_drawn, m_picture, m_source);
    painter.restore();
}

void KVEditEmapWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    computeFit(0, 0);
    zoomEmap(0, 0);
    m_preview->move(width() - m_preview->width(), height() - m_preview->height());
}

void KVEditEmapWidget::dragEnterEvent(QDragEnterEvent* event)
{
    event->ignore();
}

void KVEditEmapWidget::dragMoveEvent(QDragMoveEvent* event)
{
    event->ignore();
}

void KVEditEmapWidget::dropEvent(QDropEvent* event)
{
    event->ignore();
}
