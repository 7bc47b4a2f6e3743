#pragma once

#include "kvrecordentry.h"

#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadapterrecords.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>
#include <QTime>

class KvCalendar;
class KvComboBox;
class KvTreeView;
class QAbstractItemView;
class QCheckBox;
class QEvent;
class QHBoxLayout;
class QLabel;
class QModelIndex;
class QObject;
class QPushButton;
class QSize;
class QToolButton;
class QVBoxLayout;
class QWidget;
class Widget_SearchBox;

// What the remote playback page, its tiles, the time ruler and the download dialog agree on:
// colours and priorities of record types, the speed steps and what goes with them, the played
// time, the reading of the search events, and the request records handed to the device library.
// The remote and the local playback pages also build their search column, control bars, sound
// button and tree selection with the helpers of the last section.
// A class of static functions; it has no instances.
class KVPlaybackRules
{
public:
    KVPlaybackRules() = delete;

    // --- Record types ----------------------------------------------------------------------

    // Bar colour (0xAARRGGBB) of a record type; a type the client does not know is drawn as
    // the continuous recordings are.
    static quint32 recordTypeColour(int recordType);
    // Which bar wins where bars of one ruler row overlap: the higher value is drawn over the
    // lower one; unknown types (and type 1) have the lowest, 1.
    static int recordTypePriority(int recordType);

    // --- Speed -----------------------------------------------------------------------------

    // The mode after one step faster or slower from the current mode (a KVPlayMode); a mode
    // that has no step (stopped, x16 going faster, 1/16 going slower, unknown) is returned as
    // it is.
    static int fasterMode(int mode);
    static int slowerMode(int mode);
    // The label of the speed shown beside the control buttons ("1/2", "x 4", ...); empty for
    // normal speed, pause, single frame, stopped and unknown modes.
    static QString speedLabel(int mode);
    // A slowed or quickened mode: 1/2 to 1/16 or x2 to x16.
    static bool isSpeedMode(int mode);
    // The step value sent with a new mode: 1000 or 2000 for x2 to x8 on a recorder that can
    // thin by way 1 or 2, else 0.
    static int stepValue(int mode, int frameSkipCapability);

    // Thinning of one stream played alone: a fast stream (x2 to x8) on a recorder that can
    // thin is thinned. When the state changes, the library is told (1 or 2 to start, 0 to stop),
    // and after it stopped the stream has to be re-seeked to its played time.
    struct ThinningChange
    {
        bool send = false; // a thinning request is due
        int control = 0; // its value: 1 or 2 start, 0 stop
        bool reseek = false; // re-seek to the played time after the request
        bool thinned = false; // the state of the stream afterwards
    };
    static bool isThinnedMode(int mode, int frameSkipCapability);
    static ThinningChange thinningChange(bool thinned, int newMode, int frameSkipCapability);

    // --- Time ------------------------------------------------------------------------------

    // The played time of the library (microseconds whose UTC breakdown is the recorder's wall
    // clock) rounded to the second; null for 0, which means nothing has been shown yet. The
    // result carries Qt::UTC, and its date and time are used as they stand: no time-zone
    // conversion.
    static QDateTime playedDateTime(quint64 microseconds);
    // "yyyy-MM-dd hh:mm:ss" of a played time; empty for 0.
    static QString playedTimeText(quint64 microseconds);

    static KVAdapterTime adapterTime(const QDate& day, const QTime& time);
    static KVAdapterTime adapterTime(const QDate& day, int hour, int minute, int second);
    static QDate adapterDate(const KVAdapterTime& time);
    // Time of day only; invalid when the fields are out of range.
    static QTime adapterTimeOfDay(const KVAdapterTime& time);
    // "%04d-%02d-%02d %02d:%02d:%02d".
    static QString adapterTimeText(const KVAdapterTime& time);

    // --- Requests --------------------------------------------------------------------------

    // The recordings of one channel (its number, from 0) and day, of the record type mask; the
    // segments arrive as events 1003 at the receiver during the search call.
    static KVRecordQuery dayQuery(int channelNumber, const QDate& day, int recordTypeMask, QObject* receiver);
    // The days of a month that hold recordings of the channel; they arrive later as events 1004.
    static KVRecordQuery monthQuery(int channelNumber, int year, int month, QObject* receiver);
    // What a tile plays: the channel's recordings of the searched day and type mask.
    static KVRecordPlayRequest playRequest(
        int channelNumber, int recordTypeMask, const QDate& day, QObject* receiver);
    // Where it plays: the tile's surface, alone (synchronous id 0) or in a synchronous playback.
    static KVRecordPlayTarget playTarget(QWidget* surface, QPlayHandle synchronousId, int windowIndex);
    // A picture of the played stream, written to the path.
    static KVCaptureRequest captureRequest(const QString& picturePath, int windowIndex);
    // A local copy of the played stream, with its snapshot.
    static KVLocalRecordRequest localRecordRequest(const QString& recordPath, const QString& snapshotPath);
    // Play on from the time of the searched day to its end.
    static KVRepositionPair repositionPair(const QDate& day, const QTime& time);
    static KVRepositionPair repositionPair(const QDate& day, int hour, int minute, int second);
    // Synchronous playback led by the reference tile's device; the idle record has no device
    // and reference window -1.
    static KVSyncPlayRequest syncPlayRequest(
        KVAdapterHandle device, int referenceWindow, int frameSkipCapability);
    static KVSyncPlayRequest idleSyncPlayRequest();
    static KVReceiverPair receiverPair(QObject* receiver);
    // The view-area rectangle of a zoom: inclusive, left <= right and top <= bottom.
    static ViewAreaRect viewArea(const QRect& rectangle);

    // --- Events ----------------------------------------------------------------------------

    // The segment of a 1003 event; false for another event or one without a whole segment.
    static bool segmentFromEvent(const QEvent* event, KVRecordSegment* segment);
    // The day of a 1004 event; invalid for another event, a null or short payload or a date
    // that does not exist.
    static QDate recordDayFromEvent(const QEvent* event);
    // The code of a 1005 event (KVPlayInfoCode); 0 for another event.
    static int playInfoCode(const QEvent* event);

    // --- Playback pages --------------------------------------------------------------------

    // The user's sound settings: a tile that starts playing opens its sound; all tiles may
    // sound at once. Both false without settings.
    static bool autoOpenSound();
    static bool multiSound();
    // The icon name of the slower button, which depends on the edition.
    static QString slowerButtonIcon();
    // A flat button of a page's control bar, with its icon (see setButtonIcon) and the tooltip
    // of the text number.
    static QToolButton* controlBarButton(
        QWidget* bar, const char* objectName, const QString& icon, int tooltip, const QSize& iconSize);
    // Sets the icon and remembers its name in the button's property "iconName".
    static void setButtonIcon(QToolButton* button, const QString& icon);
    // The sound button of a page: enabled with the current tile's sound state while that tile
    // plays, else disabled and showing sound off.
    static void showSoundState(QToolButton* button, bool tilePlays, bool soundOn);
    // Selects and shows the item of the index in the tree; an invalid index clears the selection.
    static void selectInTree(QAbstractItemView* tree, const QModelIndex& index);

    // The search column of a page's left panel: the search box over the channel tree, then the
    // file type label and box, the synchronous switch, the calendar and the search button, all
    // children of the panel, laid out in the column, with the texts both pages show. Each part
    // goes into the page's own member; the page gives the tree its delegate.
    struct SearchColumn
    {
        Widget_SearchBox*& searchBox;
        KvTreeView*& tree;
        QLabel*& fileTypeLabel;
        KvComboBox*& fileTypeBox;
        QCheckBox*& synchronousBox;
        KvCalendar*& calendar;
        QPushButton*& searchButton;
    };
    static void buildSearchColumn(QWidget* panel, QVBoxLayout* column, const SearchColumn& parts);
    // Lays out a page's control bar: its buttons in the middle, followed by the speed label
    // (object name "Speed"), which it returns.
    static QLabel* layOutControlBar(QWidget* bar, QHBoxLayout* layout, const QList<QToolButton*>& buttons);

    // The page's sound button: switches the current tile's sound, the button showing the new state.
    template <typename Tile> static void switchSound(QToolButton* button, Tile* tile)
    {
        if (!tile)
            return;
        if (tile->isSoundOn()) {
            setButtonIcon(button, QStringLiteral("playback-sound_off"));
            tile->closeSound();
        } else {
            setButtonIcon(button, QStringLiteral("playback-sound_on"));
            tile->openSound();
        }
    }

    // Every tile of a page plays alone (a tile without a channel or records does nothing); when
    // the sound opens by itself and all tiles may sound at once, every tile's sound opens.
    template <typename Tiles> static void playAllAlone(const Tiles& tiles)
    {
        for (auto* tile : tiles)
            tile->play(0);
        if (autoOpenSound())
            switchAllSound(tiles, true);
    }

    // Makes the tile its page's current one (becomesCurrent) or leaves no tile current: the old
    // current tile loses its highlight and goes quiet, the new one is highlighted and sounds
    // again if its sound was on. False, with nothing changed, when the tile already is the
    // current one.
    template <typename Holder, typename Tile>
    static bool moveCurrentTile(Holder* holder, Tile* tile, bool becomesCurrent)
    {
        if (!holder || holder->currentVideo() == tile)
            return false;
        if (Tile* old = holder->currentVideo()) {
            old->setBorderHighlighted(false);
            old->closeSoundSwitchVideo();
        }
        if (becomesCurrent) {
            holder->setCurrentVideo(tile);
            tile->setBorderHighlighted(true);
            tile->openSoundSwitchVideo();
        } else {
            holder->setCurrentVideo(nullptr);
        }
        return true;
    }

    // Opens (or closes) the sound of every tile whose sound is not so yet, when all tiles may
    // sound at once.
    template <typename Tiles> static void switchAllSound(const Tiles& tiles, bool on)
    {
        if (!multiSound())
            return;
        for (auto* tile : tiles) {
            if (tile->isSoundOn() == on)
                continue;
            if (on)
                tile->openSound();
            else
                tile->closeSound();
        }
    }
};
