#pragma once

#include "platform/adapter/qkvadapterglobal.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "widgets/widget_dialogbase.h"

#include <QString>

class QLabel;

// Device kind of a device-information record: 0 older recorder, 3 newer recorder with a
// per-channel status table, 4 newer recorder without IP-channel management. Kinds the client
// does not know are handled as kind 0.
int remoteDeviceKind(const KVDeviceInfo& info);
// Byte at offset of the device-information record (0 beyond it).
quint8 deviceInfoByte(const KVDeviceInfo& info, int offset);

// A window other than the one that holds frame is modal: a page waits in a loop of its own (a
// question box, a copy dialog) for the operator's answer.
bool pageLoopOpen(const QWidget* frame);

// What every page needs to reach its recorder. Owned by the dialog body; pages hold a pointer.
// The password is never logged and is wiped when the context goes.
struct RemoteDeviceContext
{
    KVAdapterHandle handle = nullptr;
    KVDeviceInfo info {};
    QString user;
    QString password;

    RemoteDeviceContext() = default;
    RemoteDeviceContext(const RemoteDeviceContext&) = delete;
    RemoteDeviceContext& operator=(const RemoteDeviceContext&) = delete;
    ~RemoteDeviceContext() { clearPassword(); }
    void clearPassword();
    quint8 byte(int offset) const { return deviceInfoByte(info, offset); }
};

// Base of every remote configuration page. The frame builds a page on first use, hands it the
// context (setDeviceContext), runs initPage once, and then drives it with loadParams and
// saveParams.
class ParamDlg : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit ParamDlg(QWidget* parent = nullptr);
    ~ParamDlg() override;

    void setDeviceContext(RemoteDeviceContext* context);
    RemoteDeviceContext* deviceContext() const { return m_pContext; }
    // Whether the account the client is logged in with may change the configuration.
    bool configurationAllowed() const;
    bool hasNewUserList() const;

    // 0 = success; the page sets the tracking flag and enables itself on success.
    virtual int loadParams() = 0;
    // 0 = success; -1 = the page refused and told the user; other = failure.
    virtual int saveParams() = 0;
    virtual void initPage() { }

    // Pages with a live preview override these; the running flag is one per page class.
    virtual bool previewRunning() const { return false; }
    virtual void startPreview() { }
    virtual void stopPreview() { }
    // Pages that start remote tests stop the ones still running when the dialog closes.
    virtual void stopRunningTests() { }

    // The page's title: its info text up to the first ':'.
    QString title() const;
    QLabel* infoLabel() const { return m_pInfoLabel; }

    int pageIndex() const { return m_pageIndex; }
    void setPageIndex(int index) { m_pageIndex = index; }

    KVAdapterHandle m_handle = nullptr;
    int m_channelCount = 0;
    int m_deviceKind = 0;
    int m_scheduleLayout = 0;
    const KVChannelStatusEntry* m_pChannelStatus = nullptr; // kind 3 only
    int m_channelStatusCount = 0;
    int m_pageValue1 = 0;
    int m_pageValue2 = 0;

protected:
    // Marks the page dirty on ParamChangedEvent and tells the frame.
    void customEvent(QEvent* event) override;

    QLabel* m_pInfoLabel = nullptr;
    RemoteDeviceContext* m_pContext = nullptr;

private:
    int m_pageIndex = -1;
};

// Sends a page's query and set requests; 0 = success.
namespace ParamRequests {
int query(KVAdapterHandle handle, int paramId, const ParamSelector* selector, void* header, int headerSize,
    void* items, int itemSize, int itemCount);
int queryAsync(KVAdapterHandle handle, int paramId, const void* input, int headerSize,
    KVParamCallback headerCallback, int itemSize, KVParamCallback itemCallback, void* user);
int set(KVAdapterHandle handle, int paramId, const void* header, const void* items, int itemCount);
} // namespace ParamRequests
