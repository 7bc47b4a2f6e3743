/*
 * Shows one map picture with its camera and hot-region objects, and lets the user zoom, pan,
 * place, move, edit and delete them. Places are kept in the units of the small overview, whose
 * view rectangle says which part of the picture is visible; zoom and pan change that view, and
 * updateEditEmapRes turns it into the part of the picture to paint and the new corners of the
 * objects. openEmap sets up this state and saveAndCloseEmap stores and clears it, so a map is
 * closed before the next one is opened. Moves not stored yet wait in m_movedObjects until a
 * release or the closing stores them. Changes to rows are announced through the maps model, so
 * that another canvas with the same map open can follow.
 */
#include "emap/kveditemapwidget.h"

#include "alarm/model_alarm.h"
#include "alarm/model_alarms.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupsmodel.h"
#include "emap/kvemap.h"
#include "emap/kvemapcolors.h"
#include "emap/kvemappicturefolder.h"
#include "emap/kvemapplacement.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvemaptable.h"
#include "emap/kvemaptreeview.h"
#include "emap/kvpiclable.h"
#include "emap/kvpreviewvideoforemap.h"
#include "emap/widget_emap_addhotregion.h"
#include "emap/widget_emap_modify_object.h"
#include "emap/widget_emap_movepanel.h"
#include "emap/widget_emap_object.h"
#include "emap/widget_emap_thumbnails_preview.h"
#include "users/kvcuruserright.h"
#include "widgets/dialog_base.h"
#include "widgets/kvdragitemlookup.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QDataStream>
#include <QHash>
#include <QLabel>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSet>
#include <QSlider>
#include <QTableWidget>
#include <QWheelEvent>

#include <cmath>
#include <utility>

Q_LOGGING_CATEGORY(lcEmapCanvas, "kv.emap")

namespace {

// The whole picture measures kW by kH in overview units, whatever its size in pixels. The overview
// widget covers as many pixels of the canvas, which inOverviewArea relies on.
constexpr double kW = widget_emap_thumbnails_preview::W;
constexpr double kH = widget_emap_thumbnails_preview::H;
// Saving the map and its objects failed; nothing of it was stored.
constexpr int kSaveFailedText = 9352;
// Pan step of the arrows, in overview units.
constexpr double kStep = 3;
// These numbers are looked up through KVLanguage::text, by way of notify: the first when an action
// needs a selected object, the second when the user lacks the right.
constexpr int kSelectObjectText = 451;
constexpr int kNoRightText = 1474;
// Removing an object failed; it stays on the map.
constexpr int kDeleteFailedText = 9353;

// The tolerance is relative to the larger value, so it shrinks with the values: compared with 0,
// only 0 itself is equal. For 1e-15 and 0 the limit is 1e-27, and the answer is false.
bool nearlyEqual(double a, double b)
{
    return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
}

} // namespace

// Both panels are children of the canvas and stay hidden until showPanels places them. The models
// come from the service locator and may be absent; the canvas then works without their signals.
KVEditEmapWidget::KVEditEmapWidget(QWidget* parent)
    : QWidget(parent)
{
    // Without this Qt delivers no drag or drop events to the widget, and channels could not be
    // dropped from the tree.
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
    // The way back from the overview: a changed view arrives here, and updateEditEmapRes derives
    // the painted part and the object positions from it.
    connect(m_preview, &widget_emap_thumbnails_preview::updateEditEmapRequest, this,
        &KVEditEmapWidget::updateEditEmapRes);
    // The overload that takes a list is wired here: it removes the objects of channels deleted
    // elsewhere and asks the user nothing.
    if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel()) {
        connect(groups, &KVGroupsModel::deleteItemForhotSpotDeleted, this,
            qOverload<QList<qint64>>(&KVEditEmapWidget::deleteEmapObject));
    }
    if (KVEMapsModel* maps = Model_ServiceLocator::eMapsModel()) {
        connect(maps, &KVEMapsModel::emapObjectsStored, this, &KVEditEmapWidget::emapObjectsStoredRes);
        connect(maps, &KVEMapsModel::emapObjectRenamed, this, &KVEditEmapWidget::emapObjectRenamedRes);
    }
    if (Model_Alarms* alarms = Model_ServiceLocator::alarmsModel()) {
        connect(alarms, &Model_Alarms::sendAlarmInfoForEmap, this, &KVEditEmapWidget::processArrivedAlarm);
        connect(
            alarms, &Model_Alarms::clearAllAlarmForEmap, this, &KVEditEmapWidget::ProcessClearAllAlarmReq);
    }
}

KVEditEmapWidget::~KVEditEmapWidget()
{
    // The live window was created without a parent, so Qt does not delete it along with the
    // canvas; one still open has to be deleted here.
    m_label = nullptr;
    if (m_liveDialog)
        delete m_liveDialog;
}

// --- zoom and pan ----------------------------------------------------------------------

void KVEditEmapWidget::forwordToLeft()
{
    // The size of the view is passed back unchanged, since only its origin shall move; the last
    // two arguments are a displacement in overview units, not a position.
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
    // m_fit is a factor and the slider counts whole percent: a fit of 0.537 becomes 53.
    setSlider(int(m_fit * 100));
}

void KVEditEmapWidget::largerres()
{
    int value = int(m_zoom * 1.07 * 100);
    if (value == int(m_zoom * 100))
        value += 4;
    setSlider(value);
}

void KVEditEmapWidget::moveContinue() { }

void KVEditEmapWidget::smaller()
{
    // The cut to an integer works in the wanted direction here, so no extra step is needed: 1.00
    // gives 93.
    setSlider(int(m_zoom / 1.07 * 100));
}

// The slider's value is the zoom in percent, so 150 means 1.5. Passing 0, 0 makes zoomEmap use the
// canvas's current size.
void KVEditEmapWidget::valueChangedRes(int value)
{
    m_zoom = value / 100.0;
    zoomEmap(0, 0);
}

// Finds the largest zoom at which the whole picture fits: a picture of 1600 x 900 on a canvas of
// 800 x 600 gives min(0.5, 0.667) = 0.5. A width or height of 0 stands for the canvas's own.
// Without a picture the fit is 0, which mouseMoveEvent takes as nothing to pan.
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

// Sets m_drawn, the rectangle of the canvas that the picture covers at the current zoom. A
// direction in which the picture is smaller is centred, one in which it is larger is filled. On a
// canvas of 800 x 600, a zoomed picture of 1000 x 500 gives x 0, y 50, width 800, height 500.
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

// Recomputes the view after a change of zoom or canvas size. The view's share of the overview
// equals the canvas's share of the zoomed picture: 800 pixels of canvas over 1600 of picture make
// a view half of kW wide.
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
    // m_drawn has to be current before the view changes, because the objects are placed from both.
    computeDrawn(width, height);
    const double zw = m_picture.width() * m_zoom;
    const double zh = m_picture.height() * m_zoom;
    // A picture that fits, or an empty one, is passed on as zeros; for the empty one this also
    // avoids dividing by zero below.
    if ((a >= zw && zh <= b) || zw <= 0 || zh <= 0)
        m_preview->setView(0, 0, 0, 0);
    else
        m_preview->setView(a * kW / zw, b * kH / zh, 0, 0);
}

// Unlike zoomEmap it leaves the view's size and origin alone, which openEmap needs after it has
// put back a stored view.
void KVEditEmapWidget::layoutEmap(int width, int height)
{
    computeDrawn(width, height);
    m_preview->notifyViewChanged();
}

// Converts a canvas point to overview units, the unit in which objects are stored. The pixel
// offset is cut to a whole number first: with a view at x 40 and 100 wide, drawn from 0 over 800
// pixels, x 200.7 gives 40 + 200 * 100 / 800 = 65. With nothing drawn the view's corner is
// returned, so there is no division by zero.
QPointF KVEditEmapWidget::toOverview(const QPointF& point) const
{
    const QRectF v = m_preview->view();
    if (m_drawn.width() <= 0 || m_drawn.height() <= 0)
        return v.topLeft();
    return QPointF(v.x() + std::trunc(point.x() - m_drawn.x()) * v.width() / m_drawn.width(),
        v.y() + std::trunc(point.y() - m_drawn.y()) * v.height() / m_drawn.height());
}

// The opposite direction of toOverview, for the corner of an object's widget. It depends on the
// view and on m_drawn, so a change of either makes earlier results stale.
QPoint KVEditEmapWidget::objectCorner(double x, double y) const
{
    return KVEmapPlacement::objectCorner(x, y, m_preview->view(), m_drawn);
}

// Brings the painting and the objects in line with the view. The view is scaled from overview
// units to picture pixels: half of kW on a picture 1600 pixels wide makes m_source 800 wide.
void KVEditEmapWidget::updateEditEmapRes()
{
    const QRectF v = m_preview->view();
    const double pw = m_picture.width();
    const double ph = m_picture.height();
    // The whole view takes the picture's exact size, so rounding in the scaling cannot cut off its
    // edge.
    if (nearlyEqual(v.x(), 0) && nearlyEqual(v.y(), 0) && nearlyEqual(v.width(), kW)
        && nearlyEqual(v.height(), kH))
        m_source = QRectF(0, 0, pw, ph);
    else
        m_source = QRectF(v.x() * pw / kW, v.y() * ph / kH, v.width() * pw / kW, v.height() * ph / kH);
    update();
    // isHidden tells whether a widget itself is hidden, not whether its parent is, so shown
    // objects get their places even while the canvas is not visible yet.
    for (Widget_emap_Object* object : std::as_const(m_preview->m_objects)) {
        if (object->isHidden() || !object->emapObject())
            continue;
        object->move(objectCorner(object->emapObject()->CoordinateX, object->emapObject()->CoordinateY));
    }
}

// --- opening and closing -------------------------------------------------------------------

void KVEditEmapWidget::loadPicture()
{
    // Cleared first, so that no picture of an earlier map remains when there is no map or its file
    // gives no image; paintEvent then paints nothing.
    m_picture = QPixmap();
    if (m_label && m_label->emap())
        m_picture = QPixmap::fromImage(KVEmapPictureFolder::readPicture(m_label->emap()->Path));
}

// Places the two panels and settles the starting zoom: a zoom already set is kept, otherwise the
// fit is used. saveAndCloseEmap and resetEmap leave the zoom at 0, which selects the fit for the
// next map.
void KVEditEmapWidget::showPanels(int width)
{
    m_movePanel->move(10, 10);
    m_movePanel->show();
    if (m_zoom > 1e-12) {
        setSlider(int(m_zoom * 100));
    } else {
        setSlider(int(m_fit * 100));
        // Has to follow the slider, whose change sets the zoom to whole percent: a fit of 0.537
        // would otherwise stay at 0.53.
        m_zoom = m_fit;
    }
    m_preview->move(width - m_preview->width(), height() - m_preview->height());
    m_preview->show();
    setObjectName(QStringLiteral("Emap_edit"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Needs an open map, as it reads m_label unchecked. The widgets of the previous map must be
// deleted by then, since clearing the list only forgets the pointers. The objects get their
// positions from the layout step that openEmap runs next.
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
        // From here the widget owns the record, so the list of records needs no freeing.
        Widget_emap_Object* object = addObjectWidget(record);
        object->show();
        m_preview->m_objects.append(object);
        channelIds.append(record->ChannelID);
    }
    // The table is built anew for this map; a double click on a camera object looks its channel up
    // here.
    m_channels.clear();
    if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel()) {
        const QMap<qint64, KVGroupChannel*> marked = groups->markMapChannels(channelIds);
        for (auto it = marked.cbegin(); it != marked.cend(); ++it)
            m_channels.insert(it.key(), it.value());
    }
}

// Opens the map of a label in one of two ways. A zoom rate of about 0 means that no view was
// stored: the map opens in edit mode and is shown whole. Any other rate opens it for viewing, with
// the stored view put back; a negative rate takes the fit instead. Without a label or a map
// nothing changes.
void KVEditEmapWidget::openEmap(KVPicLable* label, int width, int height)
{
    if (!label || !label->emap())
        return;
    m_label = label;
    KVEmap* emap = label->emap();
    m_openMapId = emap->ID;
    if (emap->ZoomRate > -1e-9 && emap->ZoomRate < 1e-9) {
        m_editMode = true;
        m_preview->setMap(label);
        loadPicture();
        emit showNewMapEditButtonsReq();
        computeFit(width, height);
        showPanels(width);
        // A map whose view was never stored may hold objects all the same (placed on a page
        // that was never closed): they are shown, and the whole map with them.
        m_movedObjects.clear();
        loadObjects();
        zoomEmap(width, height);
    } else {
        // Only a first value for showPanels. The fit belongs to the new picture once computeFit
        // has run, which is why the zoom is set again further down.
        m_zoom = emap->ZoomRate > 1e-9 ? emap->ZoomRate : m_fit;
        m_editMode = false;
        m_preview->setMap(label);
        loadPicture();
        computeFit(width, height);
        showPanels(width);
        // Setting the slider rounded the zoom to a whole percentage: the saved one holds.
        m_zoom = emap->ZoomRate >= 0 ? emap->ZoomRate : m_fit;
        m_movedObjects.clear();
        loadObjects();
        // The stored view goes in after the slider was set, because a slider change runs zoomEmap,
        // which would replace its size. layoutEmap then adapts m_drawn without touching it.
        m_preview->setViewRect(QRectF(emap->CoordinateX, emap->CoordinateY, emap->Width, emap->Height));
        layoutEmap(width, height);
    }
    m_preview->raise();
    update();
}

// Stores the view and the moved objects, then takes the map down whether or not that worked. The
// return value tells whether the data was stored; with no map open there is nothing to lose and it
// is true.
bool KVEditEmapWidget::saveAndCloseEmap()
{
    if (!m_label || !m_label->emap())
        return true;
    KVEmap* emap = m_label->emap();
    // The new view is written from a copy. The map in memory takes it over only after the commit,
    // so after a failure it still agrees with the database.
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
    QList<qint64> storedObjects;
    if (written) {
        KVEmapObjectTable objects;
        for (Widget_emap_Object* object : std::as_const(m_preview->m_objects)) {
            KVEmapObject* record = object->emapObject();
            // Only objects with a waiting move are written, so a place that another canvas stored
            // in the meantime is not overwritten by this canvas's older one.
            if (!record || !m_movedObjects.contains(record->ID))
                continue;
            if (!objects.updateObject(record)) {
                written = false;
                break;
            }
            storedObjects.append(record->ID);
        }
    }
    // The objects count as stored only after the commit; its failure ends in the same rollback and
    // message as a failed update.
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
    // The list is emptied before the widgets are deleted, so that nothing reached from a
    // destructor finds half-deleted objects in it.
    const QList<Widget_emap_Object*> objects = m_preview->m_objects;
    m_preview->m_objects.clear();
    for (Widget_emap_Object* object : objects)
        delete object;
    m_preview->m_selectedObject = nullptr;
    m_zoom = 0;
    m_label = nullptr;
    // Kept for the announcement below, because m_openMapId is already cleared by then and
    // announceStored could not fill in the map itself.
    const qint64 closedMapId = m_openMapId;
    m_openMapId = -1;
    m_movedObjects.clear();
    if (written)
        announceStored(storedObjects, closedMapId);
    return written;
}

KVPicLable* KVEditEmapWidget::currentPicLable() const
{
    return m_label.data();
}

// Takes the map down without writing anything, unlike saveAndCloseEmap: neither its view nor
// waiting moves are stored.
void KVEditEmapWidget::dropDeletedEmap()
{
    const QList<Widget_emap_Object*> objects = m_preview->m_objects;
    m_preview->m_objects.clear();
    m_preview->m_selectedObject = nullptr;
    for (Widget_emap_Object* object : objects)
        delete object;
    resetEmap();
}

// Clears the state of the open map but not its widgets, which dropDeletedEmap deletes beforehand.
// The channel table stays as it is.
void KVEditEmapWidget::resetEmap()
{
    m_movedObjects.clear();
    m_zoom = 0;
    m_label = nullptr;
    m_openMapId = -1;
    m_picture = QPixmap();
    m_fit = 0;
}

// Copies the values into the map object that the label already holds instead of replacing it, so
// pointers to it stay valid. The picture and its fit are read again as the path may differ; the
// zoom is left alone. The caller keeps the object it passed.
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

bool KVEditEmapWidget::hasChannel(qint64 channelId) const
{
    for (const Widget_emap_Object* object : std::as_const(m_preview->m_objects)) {
        if (object->emapObject() && object->emapObject()->ChannelID == channelId)
            return true;
    }
    return false;
}

// Entries whose channel is null are left out, so callers can use the pointers without checking
// them.
QMap<qint64, KVGroupChannel*> KVEditEmapWidget::channelTable() const
{
    QMap<qint64, KVGroupChannel*> live;
    for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it) {
        if (it.value())
            live.insert(it.key(), it.value());
    }
    return live;
}

// Takes the channel out of the table, clears its mark and lets the tree refresh it. False means
// that the table held no channel for this id; the tree is then left untouched.
bool KVEditEmapWidget::unmarkChannel(qint64 channelId)
{
    KVGroupChannel* channel = m_channels.take(channelId).data();
    if (!channel)
        return false;
    channel->onMap = false;
    if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel())
        groups->updateChannel(channel);
    return true;
}

// Selects the first object of the channel on the open map. The former selection is dropped first,
// so without a match nothing is selected. The buttons for objects get no signal here, unlike after
// a press.
void KVEditEmapWidget::selectChannelObject(qint64 channelId)
{
    if (m_preview->m_selectedObject)
        m_preview->m_selectedObject->unselect();
    m_preview->m_selectedObject = nullptr;
    if (!m_label || !m_label->emap())
        return;
    for (Widget_emap_Object* object : std::as_const(m_preview->m_objects)) {
        const KVEmapObject* record = object->emapObject();
        if (record && record->ChannelID == channelId && record->EmapID == m_label->emap()->ID) {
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

// --- the objects on the map ------------------------------------------------------------------

QByteArray KVEditEmapWidget::channelPayload(qint64 channelId)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << channelId;
    return bytes;
}

// The length has to match exactly, so a longer or shorter payload is refused before it is read.
// The output is written only on success; on false the caller's value is unchanged.
bool KVEditEmapWidget::readChannelPayload(const QByteArray& bytes, qint64* channelId)
{
    if (bytes.size() != int(sizeof(qint64)))
        return false;
    QDataStream stream(bytes);
    qint64 id = 0;
    stream >> id;
    if (stream.status() != QDataStream::Ok)
        return false;
    *channelId = id;
    return true;
}

void KVEditEmapWidget::notify(int textNumber) const
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}

// Without a user-right object the answer is no.
bool KVEditEmapWidget::hasEmapRight() const
{
    const KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    return right && right->canEmapOP();
}

// Compares addresses only and never follows the given pointer. That is why it can be asked about
// an object that may have been deleted while a dialog ran.
bool KVEditEmapWidget::isListed(QObject* object) const
{
    for (Widget_emap_Object* listed : std::as_const(m_preview->m_objects)) {
        if (listed == object)
            return true;
    }
    return false;
}

// Builds the widget for a record and takes over the record. It does not add the widget to the
// list: until the caller does, its presses are ignored, as the slots check isListed.
Widget_emap_Object* KVEditEmapWidget::addObjectWidget(KVEmapObject* record)
{
    auto* object = new Widget_emap_Object(record, this);
    // The record lives as long as the widget that shows it.
    record->setParent(object);
    // The widget asks for the mode each time instead of keeping a copy, so a later switch to edit
    // mode reaches objects that already exist.
    object->setEditModeQuery([this] { return m_editMode; });
    connect(object, &Widget_emap_Object::eMapObjectPress, this, &KVEditEmapWidget::ProcessEmapObjectPress);
    connect(
        object, &Widget_emap_Object::eMapObjectDBPress, this, &KVEditEmapWidget::ProcessEmapObjectDBPress);
    return object;
}

// Puts the widget's corner 20 pixels left of and above the point, as mouseMoveEvent does: the
// point 100, 80 gives the corner 80, 60. The overview is raised again afterwards, or the new
// object could cover it.
void KVEditEmapWidget::placeNewObject(Widget_emap_Object* object, const QPoint& point)
{
    object->move(point.x() - 20, point.y() - 20);
    object->show();
    object->raise();
    m_preview->raise();
    const QRectF v = m_preview->view();
    // The place goes to the overview as an offset from the view's origin, hence the subtraction
    // below.
    const QPointF overview = toOverview(point);
    // A place not stored now is stored when the map closes.
    if (!m_preview->saveObjectOffset(overview.x() - v.x(), overview.y() - v.y(), object)
        && object->emapObject())
        m_movedObjects.insert(object->emapObject()->ID);
}

// Null clears the selection. An object that is already selected is not unselected in between.
void KVEditEmapWidget::selectObject(Widget_emap_Object* object)
{
    if (m_preview->m_selectedObject && m_preview->m_selectedObject != object)
        m_preview->m_selectedObject->unselect();
    m_preview->m_selectedObject = object;
    if (object)
        object->select();
}

// Has to be called after the object has left the list, since it would otherwise find that object
// itself and keep the channel.
void KVEditEmapWidget::releaseChannelIfGone(qint64 channelId)
{
    // Another object of the channel on this map still opens its live video.
    for (const Widget_emap_Object* object : std::as_const(m_preview->m_objects)) {
        const KVEmapObject* record = object->emapObject();
        if (record && record->Type == KVEmapObject::Channel && record->ChannelID == channelId)
            return;
    }
    m_channels.remove(channelId);
}

// A negative map id stands for the map now open; without an open map or without objects nothing is
// announced. The rows must be final by then, because a listening canvas reads them from the table
// at once.
void KVEditEmapWidget::announceStored(const QList<qint64>& objectIds, qint64 mapId)
{
    if (mapId < 0)
        mapId = m_openMapId;
    if (mapId < 0 || objectIds.isEmpty())
        return;
    if (KVEMapsModel* maps = Model_ServiceLocator::eMapsModel()) {
        // Set only for the duration of the call, so that this canvas's own emapObjectsStoredRes
        // returns at once. The rollback restores the former value on leaving the block.
        const QScopedValueRollback<bool> announcing(m_announcing, true);
        maps->announceObjectsStored(mapId, objectIds);
    }
}

// Removes several widgets in one pass over the list; their records go with them as children. Table
// rows, waiting moves and channels are the caller's concern.
void KVEditEmapWidget::removeObjectWidgets(const QSet<Widget_emap_Object*>& objects)
{
    if (objects.isEmpty())
        return;
    if (objects.contains(m_preview->m_selectedObject)) {
        m_preview->m_selectedObject->unselect();
        m_preview->m_selectedObject = nullptr;
        emit showEditEmapObjectButton(false, -1);
    }
    m_preview->m_objects.removeIf(
        [&objects](Widget_emap_Object* object) { return objects.contains(object); });
    for (Widget_emap_Object* object : objects) {
        object->hide();
        object->setParent(nullptr);
        delete object;
    }
}

Widget_emap_Object* KVEditEmapWidget::listedObject(qint64 objectId) const
{
    for (Widget_emap_Object* object : std::as_const(m_preview->m_objects)) {
        if (object->emapObject() && object->emapObject()->ID == objectId)
            return object;
    }
    return nullptr;
}

// Does for one widget what removeObjectWidgets does for a set; the record is gone afterwards, so
// the caller has to read its ID before.
void KVEditEmapWidget::removeObjectWidget(Widget_emap_Object* object)
{
    if (m_preview->m_selectedObject == object) {
        object->unselect();
        m_preview->m_selectedObject = nullptr;
        emit showEditEmapObjectButton(false, -1);
    }
    m_preview->m_objects.removeOne(object);
    object->hide();
    object->setParent(nullptr);
    delete object;
}

// Follows changes that another canvas stored for the open map. Each ID falls into one of three
// cases: row and widget both exist, and the widget is refreshed; only the row exists, and a widget
// is made; only the widget exists, and it is removed. This is how additions, moves and deletions
// all arrive through one signal.
void KVEditEmapWidget::emapObjectsStoredRes(qint64 mapId, QList<qint64> objectIds)
{
    // The canvas that stored them shows them already.
    if (m_announcing || mapId != m_openMapId || !m_label || objectIds.isEmpty())
        return;
    // The map's rows and this canvas's objects, each found by its ID: one pass over each, however
    // many objects were stored.
    QHash<qint64, KVEmapObject*> rows;
    // Frees the rows that no widget took over, on every way out of the method.
    const auto freeRows = qScopeGuard([&rows] { qDeleteAll(rows); });
    {
        KVEmapObjectTable table;
        const QList<KVEmapObject*> read = table.getObjectsOfMap(mapId);
        rows.reserve(read.size());
        // The hash owns its rows. If an ID came twice, the later row would replace the earlier
        // one, which is deleted on the spot; for a new ID the exchanged value is null and deleting
        // it does nothing.
        for (KVEmapObject* row : read)
            delete std::exchange(rows[row->ID], row);
    }
    QHash<qint64, Widget_emap_Object*> shown;
    shown.reserve(m_preview->m_objects.size());
    for (Widget_emap_Object* object : std::as_const(m_preview->m_objects)) {
        if (const KVEmapObject* record = object->emapObject())
            shown.insert(record->ID, object);
    }
    // An ID may be listed more than once and is handled the first time only. Removals are
    // collected and carried out together after the loop.
    QSet<qint64> handled;
    QSet<Widget_emap_Object*> gone;
    QSet<qint64> goneChannels;
    QList<qint64> newChannels;
    for (qint64 objectId : std::as_const(objectIds)) {
        if (handled.contains(objectId))
            continue;
        handled.insert(objectId);
        KVEmapObject* row = rows.value(objectId);
        Widget_emap_Object* object = shown.value(objectId);
        // What is stored now stands, also over a move of this canvas not stored yet.
        m_movedObjects.remove(objectId);
        if (row && object) {
            // The record is overwritten in place, so the widget and others that hold a pointer to
            // it keep a valid one.
            KVEmapObject* record = object->emapObject();
            *record = *row;
            object->setTextColor(KVEmapColors::colorOf(record->ColorName));
            object->setDisplayName(record->Name);
            object->refreshToolTip();
            if (!object->isHidden())
                object->move(objectCorner(record->CoordinateX, record->CoordinateY));
        } else if (row) {
            // The new widget becomes the row's owner; left in the hash, it would be deleted a
            // second time by the guard.
            rows.remove(objectId);
            object = addObjectWidget(row);
            m_preview->m_objects.append(object);
            object->move(objectCorner(row->CoordinateX, row->CoordinateY));
            object->show();
            if (row->Type == KVEmapObject::Channel)
                newChannels.append(row->ChannelID);
        } else if (object) {
            const KVEmapObject* record = object->emapObject();
            if (record && record->Type == KVEmapObject::Channel)
                goneChannels.insert(record->ChannelID);
            gone.insert(object);
        }
    }
    // Comes before the check of the channels, so that only the remaining objects count: if one of
    // two objects of channel 7 is gone, the other keeps 7 in the table.
    removeObjectWidgets(gone);
    if (!goneChannels.isEmpty()) {
        // A channel stays while another object of it is left on the map.
        for (const Widget_emap_Object* object : std::as_const(m_preview->m_objects)) {
            const KVEmapObject* record = object->emapObject();
            if (record && record->Type == KVEmapObject::Channel)
                goneChannels.remove(record->ChannelID);
        }
        for (qint64 channelId : std::as_const(goneChannels))
            m_channels.remove(channelId);
    }
    m_preview->raise();
    if (newChannels.isEmpty())
        return;
    // The page that placed them marked them in the tree already.
    if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel()) {
        // Asked for here to obtain the channel objects, without which a double click on the new
        // camera objects would open nothing.
        const QMap<qint64, KVGroupChannel*> marked = groups->markMapChannels(newChannels);
        for (auto it = marked.cbegin(); it != marked.cend(); ++it)
            m_channels.insert(it.key(), it.value());
    }
}

// Deletes the selected object after a confirmation. The row goes first and the widget last, so
// that a failure leaves both in place.
void KVEditEmapWidget::deleteEmapObject()
{
    if (!hasEmapRight()) {
        notify(kNoRightText);
        return;
    }
    Widget_emap_Object* selected = m_preview->m_selectedObject;
    if (!selected) {
        notify(kSelectObjectText);
        return;
    }
    KVEmapObject* record = selected->emapObject();
    if (!record || !isListed(selected))
        return;
    const bool isChannel = record->Type == KVEmapObject::Channel;
    {
        auto* box = new Widget_ConfirmBox(KVLanguage::text(isChannel ? 452 : 453));
        Dialog_Base shell(box, KVLanguage::text(1625), nullptr);
        // The confirmation box reports consent as 0, while the dialog in addHotRegion reports it
        // as 1 and the one in modifyEmapObject reports a cancel as -1. The codes are not
        // interchangeable.
        if (runDialog(shell) != 0)
            return;
    }
    // The dialog ran its own loop: the object may have gone meanwhile.
    if (m_preview->m_selectedObject != selected || !isListed(selected))
        return;
    bool deleted = false;
    {
        KVEmapObjectTable table;
        deleted = table.deleteObject(record);
    }
    if (!deleted) {
        // The object stays on the map as it was, so the user can try again.
        qCWarning(lcEmapCanvas) << "deleting a map object failed" << record->ID;
        notify(kDeleteFailedText);
        return;
    }
    m_preview->m_objects.removeOne(selected);
    // Read while the record exists. It is a child of the widget and survives only until the widget
    // is deleted below, although the list no longer holds it.
    const qint64 channelId = record->ChannelID;
    if (isChannel) {
        KVGroupChannel* channel = m_channels.value(channelId);
        if (channel) {
            KVEMapsModel* maps = Model_ServiceLocator::eMapsModel();
            // The mark in the tree is cleared only when the maps model confirms the removal;
            // otherwise the channel keeps it.
            if (maps && maps->removeChannelMap(channelId, record->EmapID)) {
                channel->onMap = false;
                if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel())
                    groups->updateChannel(channel);
            }
        }
        releaseChannelIfGone(channelId);
    }
    m_preview->m_selectedObject = nullptr;
    // Copied before the widget and its record are deleted, because the announcement comes after
    // that.
    const qint64 objectId = record->ID;
    selected->hide();
    selected->setParent(nullptr);
    delete selected;
    emit showEditEmapObjectButton(false, -1);
    // Another canvas with this map open finds no row for the ID any more and removes its widget.
    announceStored({ objectId });
}

// Reacts to channels that were deleted, so it checks no right and asks for no confirmation. Each
// channel leaves the maps model, the table and the tree, and then its objects leave the open map.
void KVEditEmapWidget::deleteEmapObject(QList<qint64> channelIds)
{
    // The table keeps the channels of a map after it closed: the deleted ones leave it even when
    // no map is open.
    KVEMapsModel* maps = Model_ServiceLocator::eMapsModel();
    QList<qint64> deletedObjects;
    for (qint64 channelId : std::as_const(channelIds)) {
        if (maps)
            maps->removeChannelMap(channelId, -1);
        unmarkChannel(channelId);
        // Every object of the deleted channel leaves the map; the rows of other maps go
        // with the channel's own row.
        for (qsizetype i = m_preview->m_objects.size() - 1; i >= 0; --i) {
            Widget_emap_Object* object = m_preview->m_objects.at(i);
            KVEmapObject* record = object->emapObject();
            if (!record || record->Type != KVEmapObject::Channel || record->ChannelID != channelId)
                continue;
            if (m_preview->m_selectedObject == object) {
                object->unselect();
                m_preview->m_selectedObject = nullptr;
            }
            bool deleted = false;
            {
                KVEmapObjectTable table;
                deleted = table.deleteObject(record);
            }
            // The widget stays as long as its row does; the loop goes on with the other objects.
            if (!deleted) {
                qCWarning(lcEmapCanvas) << "deleting the object of a deleted channel failed" << record->ID;
                continue;
            }
            deletedObjects.append(record->ID);
            m_preview->m_objects.removeAt(i);
            object->hide();
            object->setParent(nullptr);
            delete object;
        }
    }
    announceStored(deletedObjects);
}

// Edits the name and colour of the selected object. While the dialog is open its signals change
// only the widget, as a preview; the record keeps the old values until the database has the new
// ones. Edit mode is switched on before the selection is checked, so it stays on even if nothing
// is selected.
void KVEditEmapWidget::modifyEmapObject()
{
    if (!hasEmapRight()) {
        notify(kNoRightText);
        return;
    }
    m_editMode = true;
    Widget_emap_Object* selected = m_preview->m_selectedObject;
    if (!selected) {
        notify(kSelectObjectText);
        return;
    }
    KVEmapObject* record = selected->emapObject();
    if (!record) {
        notify(454);
        return;
    }
    // The dialog runs its own event loop, in which the object may be deleted; the guard then turns
    // null and nothing of the object is touched.
    QPointer<Widget_emap_Object> guard(selected);
    QString name;
    QString colorName;
    int result = -1;
    {
        auto* body = new Widget_emap_modify_object(record);
        connect(body, &Widget_emap_modify_object::textColorChange, this,
            &KVEditEmapWidget::updateEmapObjectColor);
        connect(body, &Widget_emap_modify_object::objectNameChange, this,
            &KVEditEmapWidget::updateEmapObjectName);
        Dialog_Base shell(body, KVLanguage::text(record->Type == KVEmapObject::Channel ? 455 : 456), nullptr);
        result = runDialog(shell);
        // Both values are read inside the block, before the shell and its body go out of use.
        name = body->editedName();
        colorName = body->selectedColorName();
    }
    if (!guard)
        return;
    // A name of blanks only counts as a cancel. The preview is undone from the record, which still
    // has the old name and colour.
    if (result == -1 || name.trimmed().isEmpty()) {
        selected->setTextColor(KVEmapColors::colorOf(record->ColorName));
        selected->setDisplayName(record->Name);
        return;
    }
    // Only what the dialog changes is written: while it was open another canvas may have stored
    // a move of the object, and a move on this canvas not stored yet is stored when the map
    // closes, as ever.
    KVEmapObject changed(*record);
    // The values go into a copy, so a failed write leaves the record as it was.
    changed.Name = name;
    changed.ColorName = colorName;
    bool written = false;
    {
        KVEmapObjectTable table;
        written = table.updateObjectNameAndColor(&changed);
    }
    if (!written) {
        qCWarning(lcEmapCanvas) << "updating a map object failed" << record->ID;
        return;
    }
    record->Name = name;
    record->ColorName = colorName;
    selected->setTextColor(KVEmapColors::colorOf(record->ColorName));
    selected->setDisplayName(record->Name);
    selected->refreshToolTip();
    // Other canvases take over the name and colour alone, through a signal of their own, and so
    // keep the places they have.
    if (KVEMapsModel* maps = Model_ServiceLocator::eMapsModel())
        maps->announceObjectRenamed(m_openMapId, record->ID, name, colorName);
}

// Only the name and colour are set here; a move of the object that waits to be stored on this
// canvas survives, unlike in emapObjectsStoredRes. listedObject returns only widgets with a
// record, so none is checked for again.
void KVEditEmapWidget::emapObjectRenamedRes(qint64 mapId, qint64 objectId, QString name, QString colorName)
{
    if (mapId != m_openMapId || !m_label)
        return;
    Widget_emap_Object* object = listedObject(objectId);
    if (!object)
        return;
    KVEmapObject* record = object->emapObject();
    record->Name = name;
    record->ColorName = colorName;
    object->setTextColor(KVEmapColors::colorOf(record->ColorName));
    object->setDisplayName(record->Name);
    object->refreshToolTip();
}

void KVEditEmapWidget::deleteEmapUpdateTree(QList<qint64> channelIds)
{
    KVEMapsModel* maps = Model_ServiceLocator::eMapsModel();
    for (qint64 channelId : std::as_const(channelIds)) {
        if (maps)
            maps->removeChannelMap(channelId, -1);
        unmarkChannel(channelId);
    }
    // The deleted map need never have been open on this canvas: its channels are unmarked in
    // the tree by id, not only those of this canvas's table.
    KVEMapsModel::unmarkChannels(channelIds);
}

// Shows the alarm on each object of the channel, as one map may hold several. Hot regions are
// passed over even if their channel id should match.
void KVEditEmapWidget::processArrivedAlarm(Model_Alarm* alarm, KVGroupChannel* channel)
{
    if (!m_label || !channel || !alarm)
        return;
    for (Widget_emap_Object* object : std::as_const(m_preview->m_objects)) {
        const KVEmapObject* record = object->emapObject();
        if (!record || record->Type != KVEmapObject::Channel || record->ChannelID != channel->ID)
            continue;
        // Told once when an object turns to alarm (its icon was hidden), not for every report of
        // an alarm that goes on: when the map began to show it is what a diagnosis needs.
        const QLabel* icon = object->alarmLabel(alarm->type);
        if (icon && icon->isHidden())
            qCDebug(lcEmapCanvas) << "map object" << record->ID << "shows alarm type" << alarm->type
                                  << "of channel" << channel->ID;
        object->showAlarm(alarm);
    }
}

void KVEditEmapWidget::ProcessClearAllAlarmReq()
{
    if (!m_label)
        return;
    for (Widget_emap_Object* object : std::as_const(m_preview->m_objects))
        object->hideAlarmIcons();
}

// Changes the widget only, not the record, so that modifyEmapObject can restore the old colour
// after a cancel. updateEmapObjectName does the same for the name.
void KVEditEmapWidget::updateEmapObjectColor(QString colorName)
{
    if (m_preview->m_selectedObject)
        m_preview->m_selectedObject->setTextColor(KVEmapColors::colorOf(colorName));
}

void KVEditEmapWidget::updateEmapObjectName(QString name)
{
    if (m_preview->m_selectedObject)
        m_preview->m_selectedObject->setDisplayName(name);
}

// Lets the user choose other maps and puts a hot region for each on the open one. The choices are
// copied out of the dialog first, then the regions are added in one transaction. A region whose
// insert fails is reported and left out while the others go on; a failed commit removes them all
// again.
void KVEditEmapWidget::addHotRegion()
{
    if (!m_label || !m_label->emap())
        return;
    if (!hasEmapRight()) {
        notify(kNoRightText);
        return;
    }
    const qint64 mapId = m_label->emap()->ID;
    QList<KVEmap*> candidates;
    {
        KVEmapTable table;
        candidates = table.getUnlinkedEmaps(mapId);
    }
    // The list's records are ours.
    const auto freeCandidates = qScopeGuard([&candidates] { qDeleteAll(candidates); });
    if (candidates.isEmpty()) {
        notify(457);
        return;
    }
    struct Row
    {
        qint64 linkMapId;
        QString name;
        QString colorName;
    };
    // The rows hold plain copies of ids and texts, because the dialog and its table are gone
    // before they are used.
    QList<Row> rows;
    {
        auto* body = new Widget_emap_addHotRegion(m_label, candidates);
        Dialog_Base shell(body, KVLanguage::text(458), nullptr);
        if (runDialog(shell) != 1)
            return;
        const QTableWidget* table = body->mapsTable();
        // Row n of the table stands for candidate n, so the loop stops at the shorter of the two.
        for (int row = 0; row < table->rowCount() && row < candidates.size(); ++row) {
            const QTableWidgetItem* choose = table->item(row, 0);
            if (!choose || choose->checkState() != Qt::Checked)
                continue;
            const QTableWidgetItem* name = table->item(row, 1);
            rows.append({ candidates[row]->ID, name ? name->text() : candidates[row]->Name,
                body->colorNameOfRow(row) });
        }
    }
    // The map may have been closed while the dialog was open.
    if (!m_label || rows.isEmpty())
        return;
    // New regions start in the middle of the drawn picture, one on top of the other if there are
    // several. A picture drawn at 0, 50 with 800 x 500 gives 400, 300.
    const QPoint centre(int(m_drawn.x() + m_drawn.width() * 0.5), int(m_drawn.y() + m_drawn.height() * 0.5));
    // The regions are stored together: a commit that fails takes every one of them back.
    KVDatabase db;
    const bool begun = db.beginTransaction();
    QList<Widget_emap_Object*> addedWidgets;
    for (const Row& row : std::as_const(rows)) {
        auto* record = new KVEmapObject;
        record->EmapID = mapId;
        record->LinkMapID = row.linkMapId;
        record->Type = KVEmapObject::HotRegion;
        record->Name = row.name;
        record->ColorName = row.colorName;
        record->ChannelID = 0;
        // The widget owns the record before the insert, so on failure deleting the widget frees
        // both. It stays hidden until placeNewObject shows it.
        Widget_emap_Object* object = addObjectWidget(record);
        object->hide();
        bool added = false;
        {
            KVEmapObjectTable table;
            added = table.addObject(record);
        }
        if (!added) {
            notify(459);
            delete object;
            continue;
        }
        m_preview->m_objects.append(object);
        placeNewObject(object, centre);
        addedWidgets.append(object);
    }
    // If the transaction could not be started there is nothing to commit, and the regions that
    // were added are kept as they are.
    if (begun && !db.commitTransaction()) {
        db.rollbackTransaction();
        qCWarning(lcEmapCanvas) << "storing the hot regions failed; none of them was stored";
        // placeNewObject may have left a waiting move for these objects. It is dropped first,
        // while the ID can still be read, or the closing of the map would try to update rows that
        // were taken back.
        for (Widget_emap_Object* object : std::as_const(addedWidgets)) {
            if (object->emapObject())
                m_movedObjects.remove(object->emapObject()->ID);
            removeObjectWidget(object);
        }
        notify(459);
        return;
    }
    // Announced after the commit only, so that another canvas never takes up a region that is
    // rolled back afterwards.
    QList<qint64> addedObjects;
    for (Widget_emap_Object* object : std::as_const(addedWidgets)) {
        addedObjects.append(object->emapObject()->ID);
        emit showEditEmapObjectButton(true, KVEmapObject::HotRegion);
    }
    announceStored(addedObjects);
}

void KVEditEmapWidget::clearAllAlarm()
{
    for (Widget_emap_Object* object : std::as_const(m_preview->m_objects))
        object->clearAlarm();
}

// Works only as a slot, since the object is found through sender(). A widget not in the list is
// ignored. The press also hides the object's alarm icons, and raising the overview last keeps it
// above the object.
void KVEditEmapWidget::ProcessEmapObjectPress()
{
    auto* object = qobject_cast<Widget_emap_Object*>(sender());
    if (!object || !isListed(object))
        return;
    if (m_preview->m_selectedObject && m_preview->m_selectedObject != object)
        m_preview->m_selectedObject->unselect();
    m_preview->m_selectedObject = object;
    object->hideAlarmIcons();
    object->raise();
    m_preview->raise();
    const KVEmapObject* record = object->emapObject();
    // The object buttons are offered in edit mode only. A type of -1 stands for an object without
    // a record, as it does for no selection.
    emit showEditEmapObjectButton(m_editMode, record ? int(record->Type) : -1);
    object->select();
    if (record)
        emit pressEmaoObjectReq(int(record->ChannelID));
}

// The effect depends on the mode: in edit mode the object's properties open, otherwise a hot
// region leads to its map and a camera opens its live video. A channel missing from the table is
// passed over silently, while a missing right or a device status other than 0 gives a message.
void KVEditEmapWidget::ProcessEmapObjectDBPress()
{
    auto* object = qobject_cast<Widget_emap_Object*>(sender());
    if (!object || !isListed(object))
        return;
    if (m_editMode) {
        selectObject(object);
        modifyEmapObject();
        return;
    }
    const KVEmapObject* record = object->emapObject();
    if (!record)
        return;
    if (record->Type == KVEmapObject::HotRegion) {
        hide();
        // Nothing of the object is used after this signal, as a slot may open the target map and
        // delete the objects of this one.
        emit jumpTOTargetMap(int(record->LinkMapID), false);
        return;
    }
    if (record->Type != KVEmapObject::Channel)
        return;
    KVGroupChannel* channel = m_channels.value(record->ChannelID);
    if (!channel)
        return;
    const KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    if (!right || !right->canLiveView(channel)) {
        notify(kNoRightText);
        return;
    }
    if (!channel->device || channel->device->status() != 0) {
        notify(460);
        return;
    }
    // One live window at a time: a further double click does nothing until it has closed.
    if (m_liveDialog)
        return;
    openLiveWindow(channel);
}

// The window has no parent and deletes itself when it closes. Its close signal makes the canvas
// forget the pointer, and an open one is deleted by closeLiveWindow or the destructor.
void KVEditEmapWidget::openLiveWindow(KVGroupChannel* channel)
{
    auto* body = new KVPreviewVideoForEmap(channel);
    auto* dialog = new Dialog_Base(body, KVLanguage::text(461), nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("emapLiveWindow"));
    connect(dialog, &Dialog_Base::sendCloseReq, this, &KVEditEmapWidget::delDialog);
    m_liveDialog = dialog;
    dialog->show();
    dialog->activateWindow();
}

Dialog_Base* KVEditEmapWidget::liveDialog() const
{
    return m_liveDialog;
}

// Forgets the window without deleting it, as it deletes itself on closing; a second delete from
// here would hit the same object.
void KVEditEmapWidget::delDialog()
{
    m_liveDialog = nullptr;
}

// A runner, if set, replaces the modal loop, and its return value is taken as the dialog's result.
// Callers have to expect that events were handled meanwhile and check their objects again.
int KVEditEmapWidget::runDialog(Dialog_Base& shell)
{
    if (m_dialogRunner)
        return m_dialogRunner(shell);
    shell.activateWindow();
    return shell.exec();
}

// Turns a drop into a channel, or null if it does not come from the channel tree, if the payload
// is malformed or if the model no longer has the channel. Only the id travels in the drag, never a
// pointer.
KVGroupChannel* KVEditEmapWidget::droppedChannel(const QMimeData* data, const QObject* source) const
{
    if (!fromChannelTree(source) || !data)
        return nullptr;
    qint64 channelId = 0;
    if (!readChannelPayload(data->data(channelMimeType()), &channelId))
        return nullptr;
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    KvDragItemLookup* lookup = groups ? KvDragItemLookup::forModel(groups) : nullptr;
    // A channel deleted while it was dragged is not found any more.
    return lookup ? qobject_cast<KVGroupChannel*>(lookup->dragItem(OBJECT_CHANNEL, channelId)) : nullptr;
}

// A drag from another application has a null source, for which the cast also gives null, so it is
// refused.
bool KVEditEmapWidget::fromChannelTree(const QObject* source) const
{
    return qobject_cast<const KVEmapTreeView*>(source) != nullptr;
}

// --- events ----------------------------------------------------------------------------------

bool KVEditEmapWidget::inOverviewArea(const QPoint& point) const
{
    return point.x() >= width() - kW && point.x() <= width() - 1 && point.y() >= height() - kH
        && point.y() <= height() - 1;
}

// Reached by presses beside the objects, so the selection is dropped. The point is kept as the
// start of a pan; -1 means that none is under way, which keeps a drag begun on the overview from
// moving the map.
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

// Ends a move: the place that mouseMoveEvent put into the record is stored now. If that fails, the
// ID stays in m_movedObjects and the closing of the map writes it.
void KVEditEmapWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    Widget_emap_Object* over = nullptr;
    // childAt returns the innermost widget, which may be a part inside an object, so the search
    // climbs through the parents until it meets an object or the canvas.
    for (QWidget* child = childAt(point); child && child != this; child = child->parentWidget()) {
        if (auto* object = qobject_cast<Widget_emap_Object*>(child)) {
            over = object;
            break;
        }
    }
    if (!over || !isListed(over) || !over->emapObject()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QRectF v = m_preview->view();
    KVEmapObject* record = over->emapObject();
    if (m_preview->saveObjectOffset(record->CoordinateX - v.x(), record->CoordinateY - v.y(), over)) {
        m_movedObjects.remove(record->ID);
        announceStored({ record->ID });
    }
    event->accept();
}

void KVEditEmapWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit modifyMapReq();
}

// Moves the selected object if there is one, and pans the map otherwise. A selected object
// therefore blocks panning, also when the map is not in edit mode.
void KVEditEmapWidget::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
    if (Widget_emap_Object* selected = m_preview->m_selectedObject) {
        // The object widget leaves its moves to the canvas; only edit mode moves objects.
        if (!m_editMode || !selected->isSelected() || !selected->emapObject())
            return;
        const QPoint point = event->position().toPoint();
        // Outside the drawn picture the object stays where it was last, so it cannot be dragged
        // off the map.
        if (!m_drawn.contains(point))
            return;
        selected->move(point.x() - 20, point.y() - 20);
        const QPointF overview = toOverview(point);
        // Only the record in memory follows the mouse; the database is written at the release or
        // when the map closes.
        selected->emapObject()->CoordinateX = overview.x();
        selected->emapObject()->CoordinateY = overview.y();
        m_movedObjects.insert(selected->emapObject()->ID);
        return;
    }
    const QPoint point = event->position().toPoint();
    if (inOverviewArea(point) || m_dragX == -1 || m_dragY == -1)
        return;
    if (m_fit > -1e-10 && m_fit < 1e-10)
        return;
    // With the picture smaller than the canvas in both directions there is nothing outside to pan
    // to.
    if (width() > m_picture.width() * m_zoom && height() > m_picture.height() * m_zoom)
        return;
    if (!rect().contains(point))
        return;
    // The distance is taken from the old point to the new one, so the picture follows the mouse:
    // from x 300 to 340 with a view 100 wide on 800 pixels gives -5, and the view moves left.
    const QRectF v = m_preview->view();
    m_preview->setView(v.width(), v.height(), (m_dragX - point.x()) * v.width() / width(),
        (m_dragY - point.y()) * v.height() / height());
    // The start moves along, since each event adds only the step since the last one.
    m_dragX = point.x();
    m_dragY = point.y();
}

// One notch changes the zoom by a factor of 1.1, cut to whole percent: from 1.00 it goes up to 110
// or down to 90. The slider's range sets the limits.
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
    // Stretches the visible part, in picture pixels, over the drawn rectangle, in canvas pixels;
    // the zoom lies in the ratio of the two.
    painter.drawPixmap(m_drawn, m_picture, m_source);
    painter.restore();
}

// The fit follows the new size while the zoom stays, so a larger canvas shows more of the map at
// the same scale. The overview is moved back to the lower right corner.
void KVEditEmapWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    computeFit(0, 0);
    zoomEmap(0, 0);
    m_preview->move(width() - m_preview->width(), height() - m_preview->height());
}

// Asked once, when the drag enters, so a refusal can be explained with a message; canDropAt is
// asked for each move and stays silent.
bool KVEditEmapWidget::canEnterDrag(const QObject* source)
{
    if (fromChannelTree(source) && m_editMode)
        return true;
    notify(462);
    return false;
}

bool KVEditEmapWidget::canDropAt(const QObject* source, const QPointF& point) const
{
    return fromChannelTree(source) && m_editMode && m_drawn.contains(point);
}

// False means that the drop is not for this canvas, and dropEvent refuses it. A failed insert
// still returns true, because the drop was dealt with and the user has been told. A channel
// already on the map is not refused, so it can have several objects.
bool KVEditEmapWidget::dropChannel(const QMimeData* data, const QObject* source, const QPoint& point)
{
    if (!m_label || !m_label->emap() || !canDropAt(source, point))
        return false;
    KVGroupChannel* channel = droppedChannel(data, source);
    if (!channel)
        return false;

    const qint64 mapId = m_label->emap()->ID;
    auto* record = new KVEmapObject;
    record->Type = KVEmapObject::Channel;
    record->ChannelID = channel->ID;
    record->EmapID = mapId;
    record->Name = channel->Name;
    record->LinkMapID = 0;
    record->ColorName = QStringLiteral("black");
    // A first place in canvas pixels, just for the insert; placeNewObject hands over the one in
    // overview units.
    record->CoordinateX = point.x();
    record->CoordinateY = point.y();
    bool added = false;
    {
        KVEmapObjectTable table;
        added = table.addObject(record);
    }
    if (!added) {
        // No widget owns the record yet, so it has to be freed by hand.
        delete record;
        notify(463);
        return true;
    }
    // Marked only once the object is stored, so a failed drop leaves the tree as it was.
    channel->onMap = true;
    if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel())
        groups->updateChannel(channel);
    if (KVEMapsModel* maps = Model_ServiceLocator::eMapsModel())
        maps->addChannelMap(channel->ID, mapId);
    Widget_emap_Object* object = addObjectWidget(record);
    m_preview->m_objects.append(object);
    selectObject(object);
    placeNewObject(object, point);
    // Lets a double click find the channel for its live video without opening the map again.
    m_channels.insert(channel->ID, channel);
    emit showEditEmapObjectButton(true, KVEmapObject::Channel);
    announceStored({ record->ID });
    return true;
}

void KVEditEmapWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (!canEnterDrag(event->source())) {
        event->ignore();
        return;
    }
    // After setting an action of its own the event needs accept(); acceptProposedAction() would
    // put the proposed action back.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void KVEditEmapWidget::dragMoveEvent(QDragMoveEvent* event)
{
    // Checked for each position, so the cursor shows a refusal beside the picture and acceptance
    // over it.
    if (!canDropAt(event->source(), event->position())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void KVEditEmapWidget::dropEvent(QDropEvent* event)
{
    if (!dropChannel(event->mimeData(), event->source(), event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
