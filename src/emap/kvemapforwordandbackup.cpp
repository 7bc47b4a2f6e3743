#include "emap/kvemapforwordandbackup.h"

#include "emap/kvemapsmodel.h"

KVEmapForwordAndBackup::KVEmapForwordAndBackup(KVEMapsModel* model, QObject* parent)
    : QObject(parent)
    , m_model(model)
{
}

void KVEmapForwordAndBackup::enterMap(qint64 id)
{
    m_back.push(m_current);
    m_forward.clear();
    m_current = id;
}

qint64 KVEmapForwordAndBackup::backup()
{
    return step(m_back, m_forward);
}

qint64 KVEmapForwordAndBackup::next()
{
    return step(m_forward, m_back);
}

void KVEmapForwordAndBackup::dropMap(qint64 id)
{
    if (id == MapList || id == Nothing)
        return;
    if (m_current == id)
        m_current = MapList;
    dropFrom(m_back, id);
    dropFrom(m_forward, id);
}

// The entries on each side of the dropped one meet: where they are the same view, one step
// would show what is already shown, so they become one. The same holds for the entry next to
// the current view.
void KVEmapForwordAndBackup::dropFrom(QStack<qint64>& stack, qint64 id) const
{
    QStack<qint64> kept;
    for (qint64 entry : std::as_const(stack)) {
        if (entry != id && (kept.isEmpty() || kept.top() != entry))
            kept.push(entry);
    }
    while (!kept.isEmpty() && kept.top() == m_current)
        kept.pop();
    stack = kept;
}

// Works on copies so that a step finding nothing leaves the history as the page still shows it.
qint64 KVEmapForwordAndBackup::step(QStack<qint64>& from, QStack<qint64>& to)
{
    if (!m_model)
        return Nothing;
    QStack<qint64> source = from;
    QStack<qint64> target = to;
    qint64 current = m_current;
    // A missing map taken from the history is dropped; the entry taken after it becomes the
    // starting point of the next pass, so an existing one there is passed over to the other
    // side as well.
    while (!source.isEmpty()) {
        if (m_model->containsMap(current)) {
            target.push(current);
            current = source.pop();
            if (m_model->containsMap(current)) {
                from = source;
                to = target;
                m_current = current;
                return current;
            }
        } else {
            current = source.pop();
        }
    }
    return Nothing;
}
