#pragma once

#include "devices/kvanalysisshapes.h"

#include <QMutex>
#include <QObject>
#include <QVector>

// The analytics shapes of one channel. Written on the GUI thread when the recorder reports its
// rules, copied out on the library's render thread by the overlay painter: every access goes
// through one of the two mutexes, and readers get copies so that nobody draws under a lock.
class KVInAnalysis : public QObject
{
    Q_OBJECT

public:
    explicit KVInAnalysis(QObject* parent = nullptr);
    ~KVInAnalysis() override;

    bool hasPeaShapes() const;
    bool hasOscShapes() const;

    void setPeaShapes(const QVector<PeaLineShape>& lines, const QVector<PeaPerimeterShape>& perimeters);
    void setOscShapes(const QVector<OscAreaShape>& areas);

    void peaShapes(QVector<PeaLineShape>* lines, QVector<PeaPerimeterShape>* perimeters) const;
    void oscShapes(QVector<OscAreaShape>* areas) const;

private:
    QVector<PeaLineShape> lines;
    QVector<PeaPerimeterShape> perimeters;
    QVector<OscAreaShape> areas;
    mutable QMutex peaMutex;
    mutable QMutex oscMutex;
};
