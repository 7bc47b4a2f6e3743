/*
 * Keeps line and perimeter shapes under one mutex and area shapes under the other, so work on one
 * group does not wait for the other. Each setter replaces its group in one locked step, so a
 * reader gets the old set or the new one, not a mix.
 */
#include "devices/kvinanalysis.h"

#include <QMutexLocker>

KVInAnalysis::KVInAnalysis(QObject* parent)
    : QObject(parent)
{
}

KVInAnalysis::~KVInAnalysis() = default;

bool KVInAnalysis::hasPeaShapes() const
{
    QMutexLocker locker(&peaMutex);
    return !lines.isEmpty() || !perimeters.isEmpty();
}

bool KVInAnalysis::hasOscShapes() const
{
    QMutexLocker locker(&oscMutex);
    return !areas.isEmpty();
}

void KVInAnalysis::setPeaShapes(const QVector<PeaLineShape>& newLines,
                                const QVector<PeaPerimeterShape>& newPerimeters)
{
    QMutexLocker locker(&peaMutex);
    lines = newLines;
    perimeters = newPerimeters;
}

void KVInAnalysis::setOscShapes(const QVector<OscAreaShape>& newAreas)
{
    QMutexLocker locker(&oscMutex);
    areas = newAreas;
}

void KVInAnalysis::peaShapes(QVector<PeaLineShape>* outLines, QVector<PeaPerimeterShape>* outPerimeters) const
{
    // The old contents are dropped before the lock is taken, which keeps the locked part down to
    // the implicitly shared copies.
    if (outLines)
        outLines->clear();
    if (outPerimeters)
        outPerimeters->clear();
    QMutexLocker locker(&peaMutex);
    if (outLines)
        *outLines = lines;
    if (outPerimeters)
        *outPerimeters = perimeters;
}

void KVInAnalysis::oscShapes(QVector<OscAreaShape>* outAreas) const
{
    if (!outAreas)
        return;
    outAreas->clear();
    QMutexLocker locker(&oscMutex);
    *outAreas = areas;
}
