#pragma once

#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

class CopyWidget;
class KvComboBox;
class QPushButton;

// What the pages that edit a recorder one channel at a time share: the channel list (on
// recorders with a channel status table only the online channels, and only those with the
// page's capability may be chosen), one record per channel edited in place, the switch between
// channels that keeps the edits of the channel left, and the copy of the shown settings to
// other channels. A page supplies its record size and how it shows and writes back a channel.
class ChannelParamPage : public ParamDlg
{
    Q_OBJECT

public:
    // dirtyIndex: the page's dirty byte; capabilityBit: the channel status table's bit that lets
    // a channel be edited here (-1: every online channel).
    ChannelParamPage(QWidget* parent, int dirtyIndex, int capabilityBit);
    ~ChannelParamPage() override;

    int shownIndex() const { return m_shownIndex; }
    // The channel of the shown item, -1 when none is shown.
    int shownChannel() const;
    // 64-bit: recorders have up to 64 channels.
    quint64 allowedMask() const { return m_allowedMask; }
    const QList<QByteArray>& records() const { return m_records; }
    KvComboBox* channelList() const { return m_pChannelList; }
    CopyWidget* copyPopup() const;

    // Appends a delivered record to the page's records; user is the page.
    static void appendRecord(const void* record, void* user);

protected:
    void customEvent(QEvent* event) override;

    // Fills the channel list with every channel, item data = channel, and selects the first.
    void fillChannelList();
    // After a load: the list and the allowed mask from the channel status table (kind 3), or
    // every channel allowed; the shown item stays when it still may be edited.
    void rebuildChannelList();
    // Empties the records and queries the recorder's per-channel records with callbacks.
    int queryRecords(int paramId, int recordSize);
    // Refuses (1, nothing sent) unless there is one record per channel; else writes the shown
    // channel back and sends every record.
    int sendRecords(int paramId, int recordSize);

    bool channelAllowed(int channel) const;
    bool channelOnline(int channel) const;
    // The record of a channel list item's channel, null when the recorder delivered none.
    QByteArray* recordOfItem(int index);
    QByteArray* shownRecord() { return recordOfItem(m_shownIndex); }

    // The user picked another channel: refused on a channel that may not be edited, else the
    // shown channel is written back and the picked one shown. True when it was switched.
    bool switchChannel(int index);

    // Opens a new copy popup at the button's top-right corner; the shown channel's box (and on
    // kind 3 those of offline channels when asked) can be neither chosen nor checked.
    void openCopyPopup(QPushButton* button, qint64 enableMask, bool excludeOffline);
    // The checked channels other than the shown one; posts one change to the page when there is
    // any. Writes the shown channel back first.
    quint64 takeCopyTargets();
    void closeCopyPopup();

    // The page's side of showing and writing back the shown channel.
    virtual void showShownChannel() = 0;
    virtual void writeBackShown() = 0;

    QList<QByteArray> m_records;
    int m_shownIndex = -1;
    quint64 m_allowedMask = 0;
    int m_capabilityBit = -1;
    KvComboBox* m_pChannelList = nullptr;
    QPointer<CopyWidget> m_pCopyPopup;
    int m_recordSize = 0;
};
