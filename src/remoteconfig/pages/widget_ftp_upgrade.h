#pragma once

#include "devices/kvupgradelist.h"
#include "widgets/widget_dialogbase.h"

#include <QHash>
#include <QMutex>
#include <QPointer>

class Dialog_Base;
class KVDevice;
class QPushButton;
class QTableWidget;

// The one list of the process of recorders that offer new firmware: the operator ticks rows
// and starts their upgrade, and each row shows its recorder's progress until the recorder's
// connection ends. Fed by the device message distributor; it may pop up once the main window
// allowed it, and closing it only hides it.
class Widget_Ftp_Upgrade : public Widget_DialogBase, public KVUpgradeList
{
    Q_OBJECT

public:
    enum Column { NumberColumn, NameColumn, AddressColumn, PortColumn, StateColumn, ColumnCount };

    // Makes the list (hidden, in its dialog shell) on the first call.
    static Widget_Ftp_Upgrade* instance();
    static bool isCreated();
    // The dialog shell around the list; null before the first use.
    static Dialog_Base* shell();
    // Makes the list the one the distributor feeds.
    static void installProvider();
    // Once allowed, a list with waiting recorders shows itself.
    static void setPopupAllowed(bool allowed);
    static bool popupAllowed();
    // Deletes the list and forgets what the process knew of it, as at start-up (tests).
    static void destroy();

    void addDevice(KVDevice* device) override;
    void startUpgradeNow() override;
    void updateProgress(KVDevice* device, int state, int percent, bool remove) override;

    QTableWidget* table() const { return m_pTable; }
    QPushButton* startButton() const { return m_pStartButton; }
    // Row of the recorder, -1 when it is not listed.
    int rowOf(const KVDevice* device) const;
    bool isStarted(const KVDevice* device) const;

public Q_SLOTS:
    void OnClickBtnStart();
    void OnFtpItemCheckeChanged(int row, int column);
    void CloseRsp();

private:
    struct Entry
    {
        QPointer<KVDevice> device;
        int row = 0;
        bool checked = false;
        bool started = false;
    };

    Widget_Ftp_Upgrade();
    void setStateText(int row, const QString& text);
    void showShell();
    // At the right edge of its screen, wholly on it.
    static void placeShell();

    QTableWidget* m_pTable = nullptr;
    QPushButton* m_pStartButton = nullptr;
    QHash<qint64, Entry> m_entries;
    mutable QMutex m_mutex;
    bool m_pending = false;
    // The recorder the last addDevice named: a start that follows at once (the recorder asked
    // for it) upgrades it, ticked or not.
    qint64 m_lastAdded = -1;
};
