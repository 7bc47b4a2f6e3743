// Loading the maps model from a database of 200 maps holding 10 000 channel objects (1 000
// channels, each placed on ten maps), and taking the channels of one map away from the index.
//
// Goal: the model loads in under 100 ms; takeChannelsOnlyOn takes under 1 ms.
//
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "benchgoal.h"
#include "benchhome.h"
#include "common/kvdatabase.h"
#include "emap/kvemapsmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    KvBench::useHome(home);
    QApplication app(argc, argv);
    if (!KvBench::installFactoryDatabase())
        return 1;

    constexpr int kMaps = 200;
    constexpr int kChannels = 1000;
    constexpr int kObjects = 10000;
    {
        KVDatabase db;
        db.beginTransaction();
        QSqlQuery& query = db.query();
        query.prepare(QStringLiteral("INSERT INTO TEmap(ID, Name, Path) VALUES(?, ?, ?)"));
        for (int map = 1; map <= kMaps; ++map) {
            query.addBindValue(map);
            query.addBindValue(QStringLiteral("map %1").arg(map));
            query.addBindValue(QStringLiteral("/maps/%1.png").arg(map));
            query.exec();
        }
        query.prepare(QStringLiteral("INSERT INTO TGroupChannel(ID, Name) VALUES(?, ?)"));
        for (int channel = 1; channel <= kChannels; ++channel) {
            query.addBindValue(channel);
            query.addBindValue(QStringLiteral("channel %1").arg(channel));
            query.exec();
        }
        query.prepare(QStringLiteral("INSERT INTO TEmapObject(CoordinateX, CoordinateY, Type, "
                                     "EmapID, ChannelID, Name, ColorName) "
                                     "VALUES(?, ?, 0, ?, ?, ?, 'black')"));
        for (int i = 0; i < kObjects; ++i) {
            query.addBindValue(double(i % 210));
            query.addBindValue(double(i % 180));
            query.addBindValue(i % kMaps + 1);
            query.addBindValue(i % kChannels + 1);
            query.addBindValue(QStringLiteral("object %1").arg(i));
            query.exec();
        }
        db.commitTransaction();
    }

    QElapsedTimer timer;
    timer.start();
    KVEMapsModel model;
    const double loadMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const QList<qint64> only = model.takeChannelsOnlyOn(7);
    const double takeMs = timer.nsecsElapsed() / 1e6;

    std::printf("maps %lld, indexed channels %lld\n", qint64(model.emaps().size()),
                qint64(model.channelMaps().size()));
    std::printf("takeChannelsOnlyOn: %lld channels only there\n", qint64(only.size()));
    KvBench::Goals goals;
    goals.holds("every map and channel loaded",
        model.emaps().size() == kMaps && model.channelMaps().size() == kChannels);
    goals.below("model load", loadMs, 100, "ms");
    goals.below("takeChannelsOnlyOn", takeMs, 1, "ms");
    return goals.exitCode();
}
