#include "kvsimtalk.h"

#include <QMutex>
#include <QSet>

namespace {

// Queries run on the caller's thread; the control API may be called from a test's.
QMutex g_lock;
QSet<QString> g_oldForm;

} // namespace

void KVSimTalk::setOldDateTimeForm(const QString& recorder, bool old)
{
    QMutexLocker locker(&g_lock);
    if (old)
        g_oldForm.insert(recorder);
    else
        g_oldForm.remove(recorder);
}

bool KVSimTalk::answersOldDateTimeForm(const QString& recorder)
{
    QMutexLocker locker(&g_lock);
    return g_oldForm.contains(recorder);
}

void KVSimTalk::forget()
{
    QMutexLocker locker(&g_lock);
    g_oldForm.clear();
}
