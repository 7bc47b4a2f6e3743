#pragma once

#include "alarm/model_alarm.h"
#include "devices/kvgroupchannel.h"

#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QWidget>

#include <functional>

class Dialog_Base;
class KVEmap;
class KVEmapObject;
class QMimeData;
class KVPicLable;
class Widget_emap_movePanel;
class Widget_emap_Object;
class widget_emap_thumbnails_preview;

// The canvas of the open map: draws the visible part of the picture, zooms and pans it, holds
// the pan/zoom panel and the overview, and places one object widget per channel or hot region
// of the map. Map views and object positions are kept in overview units (the whole picture
// stretched to 210 x 180), so they survive any zoom or window size.
class KVEditEmapWidget : public QWidget
{
    Q_OBJECT

public:
    explicit KVEditEmapWidget(QWidget* parent = nullptr);
    ~KVEditEmapWidget() override;

    // Opens the map of the label for a map area of width x height.
    void openEmap(KVPicLable* label, int width, int height);
    // Stores the zoom, the view and the objects moved on this canvas since they were last stored,
    // in one transaction, and closes the map. When a statement fails nothing of it is stored and
    // the user is told; false then. Objects another page shows too are stored by that page.
    bool saveAndCloseEmap();
    void resetEmap();
    void applyEmapChange(KVEmap* emap);
    KVPicLable* currentPicLable() const;
    // The ID of the open map, -1 when none is open; kept apart from the label, which goes as
    // soon as any page deletes the map.
    qint64 openMapId() const { return m_openMapId; }
    // The open map was deleted (by another page): its objects go without anything being stored.
    void dropDeletedEmap();
    bool hasChannel(qint64 channelId) const;
    bool unmarkChannel(qint64 channelId);
    void selectChannelObject(qint64 channelId);
    void closeLiveWindow();

    bool isEditMode() const { return m_editMode; }
    void setEditMode(bool on) { m_editMode = on; }
    double zoom() const { return m_zoom; }
    double fitZoom() const { return m_fit; }
    QRectF drawnRect() const { return m_drawn; }
    QRectF sourceRect() const { return m_source; }
    const QPixmap& picture() const { return m_picture; }
    Widget_emap_movePanel* movePanel() const { return m_movePanel; }
    widget_emap_thumbnails_preview* overviewPanel() const { return m_preview; }
    // The channels of the table that still exist.
    QMap<qint64, KVGroupChannel*> channelTable() const;
    Dialog_Base* liveDialog() const;

    // The MIME type of a channel dragged from the map's channel tree. The payload is the
    // channel's 64-bit id, looked up again in the group tree at the drop.
    static QString channelMimeType() { return QStringLiteral("DragChannel_emap"); }
    static QByteArray channelPayload(qint64 channelId);
    // False unless the bytes are exactly one id.
    static bool readChannelPayload(const QByteArray& bytes, qint64* channelId);

    // The three steps of a drag from the map's channel tree (source: the widget that started
    // it, null for other processes), apart from the events that carry them. Entering shows why
    // a drag is refused; a drop inside the drawn picture in edit mode places the channel the
    // payload names and returns true when it was taken.
    bool canEnterDrag(const QObject* source);
    bool canDropAt(const QObject* source, const QPointF& point) const;
    bool dropChannel(const QMimeData* data, const QObject* source, const QPoint& point);

    // Runs a modal dialog shell and returns its result. Tests replace it to answer as the user
    // would; the default runs the shell.
    using DialogRunner = std::function<int(Dialog_Base& shell)>;
    void setDialogRunner(DialogRunner runner) { m_dialogRunner = std::move(runner); }

    // Canvas pixels to overview units, and an object's widget corner for overview units.
    QPointF toOverview(const QPointF& canvasPoint) const;
    QPoint objectCorner(double x, double y) const;

signals:
    void pressEmaoObjectReq(int channelId);
    void showEditEmapObjectButton(bool editMode, int objectType);
    void jumpTOTargetMap(int mapId, bool fromHistory);
    void modifyMapReq();
    void clickMapPreviewButton();
    // A map never saved opens in edit mode: the page shows its map-editing buttons.
    void showNewMapEditButtonsReq();

public slots:
    void forwordToLeft();
    void forwordToUp();
    void forwordToDown();
    void forwordToRight();
    void fullScreen();
    void largerres();
    void moveContinue();
    void smaller();
    void valueChangedRes(int value);
    // The objects on the map: drop, hot regions, selection, editing, deleting, alarms.
    void deleteEmapObject();
    void deleteEmapObject(QList<qint64> channelIds);
    void modifyEmapObject();
    void deleteEmapUpdateTree(QList<qint64> channelIds);
    void processArrivedAlarm(Model_Alarm* alarm, KVGroupChannel* channel);
    void ProcessClearAllAlarmReq();
    void updateEmapObjectColor(QString colorName);
    void updateEmapObjectName(QString name);
    void addHotRegion();
    void clearAllAlarm();
    void updateEditEmapRes();
    void ProcessEmapObjectPress();
    void ProcessEmapObjectDBPress();
    void delDialog();
    // Another canvas (or this one) stored objects of a map: when it is the open map, those
    // objects are taken from the table anew (added, changed or gone).
    void emapObjectsStoredRes(qint64 mapId, QList<qint64> objectIds);
    // A canvas stored a new name and colour of an object of the map: when it is the open map,
    // the object takes them and stays where it is, a move of it not stored yet included.
    void emapObjectRenamedRes(qint64 mapId, qint64 objectId, QString name, QString colorName);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void computeFit(int width, int height);
    void computeDrawn(int width, int height);
    void zoomEmap(int width, int height);
    void layoutEmap(int width, int height);
    void showPanels(int width);
    void loadPicture();
    void loadObjects();
    void setSlider(int value);
    bool inOverviewArea(const QPoint& point) const;
    // The channel a drop carries when it comes from the map's channel tree of this process,
    // else null.
    KVGroupChannel* droppedChannel(const QMimeData* data, const QObject* source) const;
    bool fromChannelTree(const QObject* source) const;
    Widget_emap_Object* addObjectWidget(KVEmapObject* record);
    void placeNewObject(Widget_emap_Object* object, const QPoint& point);
    void selectObject(Widget_emap_Object* object);
    bool isListed(QObject* object) const;
    bool hasEmapRight() const;
    // Forgets the channel on the open map once no object of it is left there.
    void releaseChannelIfGone(qint64 channelId);
    // Tells every canvas of the open map that these of its objects were stored.
    void announceStored(const QList<qint64>& objectIds, qint64 mapId = -1);
    // The object of this canvas with that ID, or none.
    Widget_emap_Object* listedObject(qint64 objectId) const;
    void removeObjectWidget(Widget_emap_Object* object);
    // Takes these objects off the canvas in one pass over its list.
    void removeObjectWidgets(const QSet<Widget_emap_Object*>& objects);
    void notify(int textNumber) const;
    void openLiveWindow(KVGroupChannel* channel);
    int runDialog(Dialog_Base& shell);

    // The group tree deletes its channels, and the table outlives the open map: an entry reads
    // null once its channel is gone.
    QMap<qint64, QPointer<KVGroupChannel>> m_channels;
    bool m_editMode = false;
    QPointer<Dialog_Base> m_liveDialog;
    // The label is the map list's thumbnail, which goes when any page deletes its map.
    QPointer<KVPicLable> m_label;
    qint64 m_openMapId = -1;
    // Objects moved on this canvas and not stored since: all the closing stores of them.
    QSet<qint64> m_movedObjects;
    // This canvas is telling the others what it stored (it hears its own announcement too).
    bool m_announcing = false;
    double m_zoom = 1.0;
    QPixmap m_picture;
    double m_fit = 0;
    int m_dragX = -1;
    int m_dragY = -1;
    QRectF m_drawn;
    QRectF m_source;
    Widget_emap_movePanel* m_movePanel = nullptr;
    widget_emap_thumbnails_preview* m_preview = nullptr;
    DialogRunner m_dialogRunner;
};
