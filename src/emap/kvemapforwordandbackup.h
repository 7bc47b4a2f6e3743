#pragma once

#include <QObject>
#include <QStack>

class KVEMapsModel;

// Back and forward history of the e-map page. Holds map ids only; -1 is the map list. Steps
// return a map id, -1, or -2 when there is nothing to step to. Maps deleted meanwhile are
// skipped and dropped.
class KVEmapForwordAndBackup : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 MapList = -1;
    static constexpr qint64 Nothing = -2;

    explicit KVEmapForwordAndBackup(KVEMapsModel* model, QObject* parent = nullptr);

    qint64 currentMapId() const { return m_current; }
    void setCurrentMapId(qint64 id) { m_current = id; }
    bool canBackup() const { return !m_back.isEmpty(); }
    bool canNext() const { return !m_forward.isEmpty(); }
    // Records the current view and makes id current; the forward history is dropped.
    void enterMap(qint64 id);
    qint64 backup();
    qint64 next();
    // A deleted map leaves both ways of the history; being shown, it gives way to the map list.
    void dropMap(qint64 id);

    QStack<qint64> backStack() const { return m_back; }
    QStack<qint64> forwardStack() const { return m_forward; }

private:
    qint64 step(QStack<qint64>& from, QStack<qint64>& to);
    void dropFrom(QStack<qint64>& stack, qint64 id) const;

    QStack<qint64> m_back;
    QStack<qint64> m_forward;
    KVEMapsModel* m_model = nullptr;
    qint64 m_current = MapList;
};
