#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the event loop normally (result 0) when the session or the user asks the process to
// stop (SIGTERM, SIGINT, SIGHUP), so that shutdown still writes the exit log, stores the
// queued logs and releases the device library instead of dying on the spot.
class KvQuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit KvQuitSignals(QObject* parent = nullptr);
    ~KvQuitSignals() override;

    // True once a stop was asked for; a request that came while no event loop ran (between
    // the login and the main loop) is seen here.
    bool requested() const { return m_requested; }

Q_SIGNALS:
    void quitRequested(int signalNumber);

private:
    static void handle(int signalNumber);
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
    bool m_requested = false;
};
