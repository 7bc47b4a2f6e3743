#pragma once

#include "devices/kvgroupchannel.h"
#include "localrecord/localrecordresults.h"
#include "widgets/kvtablemodel.h"

#include <QItemDelegate>
#include <QMap>
#include <QStringList>

class KVGroupChannel;

// The record status table: one row per channel taking part in local recording, where it sits in
// the group tree, the stream it records and the last status the scheduled recorder reported.
// Column 0 carries the channel's check mark; Start and Stop switch the checked channels.
class KVLocalRecordRunningInfoModel : public KvTableModel
{
    Q_OBJECT
public:
    // Made on the first call (thread-safe) without a parent; lives until the process ends.
    static KVLocalRecordRunningInfoModel* instance();
    explicit KVLocalRecordRunningInfoModel(QObject* parent = nullptr, bool fillFromSchedules = true);
    ~KVLocalRecordRunningInfoModel() override;

    static constexpr int ColumnCount = 9;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void removeChannel(KVGroupChannel* channel);
    // The tab's Start and Stop: switch recording of the checked channels on or off and store the
    // switches at once.
    void startCheckedChannels();
    void stopCheckedChannels();
    void setHeaderCheckState(int state);
    // 0 no row checked (or no row), 1 every row, 2 some.
    int checkedRowsState() const;
    KVGroupChannel* channelAt(int row) const { return rows.value(row, nullptr); }
    const LocalRecordResults* statusOf(KVGroupChannel* channel) const
    {
        return statusByChannel.value(channel, nullptr);
    }

    QList<KVGroupChannel*> rows;
    QMap<KVGroupChannel*, LocalRecordResults*> statusByChannel;
    QStringList headerTexts;
    int headerCheckState = 0;

public Q_SLOTS:
    bool localRecordStatusChanegeRes(KVGroupChannel* channel, LocalRecordResults* results);

private:
    void loadScheduledChannels();
    void refreshChannelRow(KVGroupChannel* channel);
    int insertPosition(KVGroupChannel* channel) const;
    void switchCheckedChannels(bool start);
};

// Paints column 0 of the status table as a centred check box with the row number beside it and
// toggles the check mark on a press.
class QTableDiskDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    static QTableDiskDelegate* instance();
    explicit QTableDiskDelegate(QObject* parent = nullptr);

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    static QRect checkBoxRect(const QStyleOptionViewItem& option);
};
