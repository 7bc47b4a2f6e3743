#pragma once

#include "platform/adapter/qkvadapterglobal.h"
#include "playback/kvrecordentry.h"
#include "widgets/widget_dialogbase.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>

class KVGroupChannel;
class KvDateTimeEdit;
class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class Widget_Playback_TimeCtrl;
class Widget_Playback_Video;

// Where a recording of the tile's searched day stands in the downloads: kept in the status word
// of the ruler row's entry, so a dialog opened again shows what earlier batches did.
enum KVDownloadStatus {
    KVDownloadStatus_None = 0,
    KVDownloadStatus_Queued = 1,
    KVDownloadStatus_Downloading = 2,
    KVDownloadStatus_Done = 3,
};

// The body of the record download dialog of a remote playback tile. It copies recordings of the
// tile's searched day from the recorder into the dated record folder, either whole files ticked
// in a table or a time span of the day (the first and last recordings clipped to it). Transfers
// run one at a time through the device library; their progress comes as posted events and a
// 500 ms timer moves the queue on. GUI thread only.
class Widget_Playback_FileDownload : public Widget_DialogBase
{
    Q_OBJECT

public:
    static constexpr int QueueInterval = 500;

    Widget_Playback_FileDownload(KVGroupChannel* channel, QWidget* tile);
    ~Widget_Playback_FileDownload() override;

    bool isBusy() const { return m_busy != 0; }
    bool isBatchActive() const { return m_batch != 0; }
    bool isByDate() const { return m_byDate != 0; }
    bool isTransferOpen() const { return m_running != 0; }
    int totalCount() const { return m_total; }
    int startedCount() const { return m_started; }
    QDate searchDay() const { return m_searchDay; }
    // The tile's record list as the dialog sees it now.
    KVRecordEntryList records() const;
    static QString statusText(int status);

    QTableWidget* fileTable() const { return m_filetable; }
    QCheckBox* checkAllBox() const { return m_checkAll; }
    QCheckBox* durationBox() const { return m_durationBox; }
    KvDateTimeEdit* startEdit() const { return m_pDateStart; }
    KvDateTimeEdit* endEdit() const { return m_pDateEnd; }
    QPushButton* button(const char* objectName) const;
    QLabel* label(const char* objectName) const;
    QProgressBar* durationBar() const { return m_durationBar; }
    QTimer* queueTimer() const { return m_timer; }

    // Installed as the tile's opener: the tile keeps one dialog, window-modal, titled "Download";
    // opening again deletes the previous (idle) one.
    static void openForTile(Widget_Playback_Video* tile);
    // Installed as the page's stopper (device notice 307): stops the tile's dialog when it is busy.
    static void stopBusyDownloadOf(Widget_Playback_Video* tile);
    // The dialog of the tile; null when none was opened.
    static Widget_Playback_FileDownload* dialogOf(Widget_Playback_Video* tile);

public slots:
    void slot();
    void slot_1();
    void durationstatus1();
    void changeTest(QTableWidgetItem* item);
    void selectionChanged();
    void checkAllstate();
    void download();
    void stopdownload();
    void cancel();
    void timeOut();
    void GetFileNumAndSize(const QDateTime& end);

protected:
    void customEvent(QEvent* event) override;

private:
    enum EndReason { EndStopped = 2, EndFinished = 3 };
    enum class Clip { None, Head, Inner, Tail, Whole };

    void buildForm();
    void setupTable();
    void initControls();
    void applyTexts();
    void loadFromTile();
    void addFileRow(int index, const KVRecordEntry& entry);
    void showStatusText(QTableWidgetItem* item);
    void setBusy(bool busy);
    void setRowStatus(int row, int status);
    void setEntryStatus(int index, int status);
    void setCurrentStatus(int status);
    KVRecordEntry entryAt(int index) const;
    void updateSelectedSize();
    qint64 freeDiskSpaceMB(const QString& path) const;
    void startFileDownload(int row, const QDateTime& start);
    void startSpanDownload(const QDateTime& nameTime, const KVRecordSegment& segment, int index);
    // Starts one transfer; null when it cannot be made (channel, device or connection gone, no
    // path, or the library refused).
    KVAdapterHandle requestTransfer(const QDateTime& nameTime, const KVRecordSegment& segment, bool byFiles);
    void endCurrentDownload(int reason);
    // A transfer that failed midway: handled like a start the library refused.
    void failCurrentDownload();
    void endBatch();
    bool checkSpan(const QDateTime& start, const QDateTime& end);
    bool planSpan(const QDateTime& start, const QDateTime& end);
    Clip clipOf(qint64 entryStart, qint64 entryEnd, qint64 start, qint64 end) const;
    void showText(int number) const;

    quint8 m_byDate = 0;
    quint8 m_busy = 0;
    int m_current = -1;
    QTimer* m_timer = nullptr;
    // The tile's ruler holds the record list; the dialog reads and writes its statuses there.
    QPointer<Widget_Playback_TimeCtrl> m_ruler;
    int m_row = -1;
    quint8 m_running = 0;
    quint8 m_batch = 0;
    // The channel may go while the dialog is open (deleted, or the recorder now has fewer).
    QPointer<KVGroupChannel> m_channel;
    KVAdapterHandle m_handle = nullptr;
    // The connection the open transfer was started on: it is stopped there, whatever the device
    // holds by then.
    KVAdapterHandle m_connection = nullptr;
    // The open transfer's file while it is written, and its name once complete.
    QString m_writingPath;
    QString m_finishedPath;
    QDate m_searchDay;
    int m_total = 0;
    int m_started = 0;
    int m_firstIndex = 0;
    quint8 m_firstFound = 0;
    int m_doneInSpan = 0;
    qint64 m_innerPortion = 0;
    qint64 m_headPortion = 0;
    qint64 m_tailPortion = 0;
    int m_spanCount = 0;
    bool m_planAccepted = false;
    // A record list of its own when the dialog has no ruler to read (no tile).
    KVRecordEntryList m_ownRecords;

    QPushButton* m_downfilesButton = nullptr;
    QPushButton* m_downdateButton = nullptr;
    QFrame* m_loadfileframe = nullptr;
    QStackedWidget* m_stackedWidget = nullptr;
    QTableWidget* m_filetable = nullptr;
    QCheckBox* m_durationBox = nullptr;
    QCheckBox* m_checkAll = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_label2 = nullptr;
    KvDateTimeEdit* m_pDateStart = nullptr;
    KvDateTimeEdit* m_pDateEnd = nullptr;
    QProgressBar* m_durationBar = nullptr;
    QLabel* m_labelDownNo = nullptr;
    QPushButton* m_downloadButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_sfsize = nullptr;
    QLabel* m_sfsizedisplay = nullptr;
    QLabel* m_dspacesize = nullptr;
    QLabel* m_dspacesizedisplay = nullptr;
};
