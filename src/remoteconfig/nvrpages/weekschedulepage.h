#pragma once

#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/frame/paramdlg.h"

#include <QByteArray>
#include <QPointer>

#include <array>
#include <vector>

class NewNvrScheduleFrame;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

// What the week schedule pages of newer recorders share: one record per channel (32 kept, the
// first channel-count exchanged as one array), the channel list, the type buttons, the board
// pointed at the shown channel's grid, and the copy of a whole grid to other channels. The
// records live in one buffer that never moves, so the board edits them in place.
class WeekSchedulePage : public ParamDlg
{
    Q_OBJECT

public:
    static constexpr int MaxRecords = 32;
    static constexpr int CopiedFrom = 8; // the size word and the recorder's own word stay

    ~WeekSchedulePage() override;

    void initPage() override;

    int shownChannel() const { return m_shownChannel; }
    int recordSize() const { return m_recordSize; }
    int gridOffset() const { return m_gridOffset; }
    int typeMask() const { return m_typeMask; }
    // A copy of a channel's record as the page holds it (empty beyond the 32 kept).
    QByteArray record(int channel) const;
    // The shown grid's row 0 inside the records, for the board.
    unsigned char* gridOf(int channel);

    QComboBox* channelList() const { return m_pChannelList; }
    QPushButton* copyButton() const { return m_pCopyButton; }
    QRadioButton* typeButton(int type) const;
    QGroupBox* typeGroup() const { return m_pTypeGroup; }
    NewNvrScheduleFrame* scheduleFrame() const { return m_pFrame; }
    QPushButton* returnButton() const { return m_pReturnButton; }
    CopyWidget* copyPopup() const { return m_pCopyPopup.data(); }

public Q_SLOTS:
    void OnClickRecType();
    void OnClickBtnCopy();
    void OnClickCopyButtonOk();

protected:
    WeekSchedulePage(QWidget* parent, int dirtyIndex, int recordSize, int gridOffset);

    // Builds the form around the board; typeTexts: the texts of buttons A.. (empty: no button).
    void buildForm(NewNvrScheduleFrame* frame, int typeMask, const QStringList& typeTexts);
    // The records exchanged with the recorder: one per channel, at most the 32 kept.
    int exchangedCount() const;
    char* recordData(int channel);
    // Queries the records (and the header, when given) for all channels; they are replaced only
    // when the query succeeds.
    int queryRecords(int paramId, void* header, int headerSize);
    // Sends the exchanged records (and the header, when given); refused with 1, nothing sent,
    // when a channel's record never came from the recorder.
    int sendRecords(int paramId, const void* header);
    // Points the board at the channel's grid and makes it the shown channel.
    void pointBoardAt(int channel);
    // After a load or save the next edit marks the page changed again.
    void rearmBoard();

    int m_shownChannel = -1;
    int m_recordSize = 0;
    int m_gridOffset = 0;
    int m_typeMask = 0;
    std::vector<char> m_records;

    QComboBox* m_pChannelList = nullptr;
    QPushButton* m_pCopyButton = nullptr;
    QGroupBox* m_pTypeGroup = nullptr;
    std::array<QRadioButton*, 4> m_typeButtons {};
    NewNvrScheduleFrame* m_pFrame = nullptr;
    QPushButton* m_pReturnButton = nullptr;
    QPointer<CopyWidget> m_pCopyPopup;
};
