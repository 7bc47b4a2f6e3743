#pragma once

#include <QDateTime>
#include <QObject>

class QTimer;

// The service whose timer runs the log clean-up (KVLog::deleteExpiredLogs) at midnight. The
// clean-up itself re-arms the timer, so the next run is always the coming midnight, whether
// this run came from start-up, the timer or saved client settings. Lives on the GUI thread.
class KVLogTimer : public QObject
{
    Q_OBJECT

public:
    explicit KVLogTimer(QObject* parent = nullptr);
    ~KVLogTimer() override;

    // Lets the service locator create the timer in its first stage.
    static void registerService();

    // Used instead of an interval that would not be positive.
    static constexpr qint64 FallbackInterval = 24 * 60 * 60 * 1000;

    // Milliseconds from now to when; FallbackInterval when when is invalid or not after now.
    static qint64 intervalTo(const QDateTime& when, const QDateTime& now);
    // Starts (or restarts) the timer to fire at that time (see intervalTo).
    void scheduleAt(const QDateTime& when, const QDateTime& now = QDateTime::currentDateTime());
    QTimer* timer() const { return m_timer; }

public Q_SLOTS:
    void autoDelLogs();

private:
    QTimer* m_timer = nullptr;
};
