#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class KVEmap;
class KVGroupChannel;

// The process-wide list of electronic maps, with an index of the maps each channel is placed
// on. Made by the service locator's second stage after the group tree, whose placed channels
// it marks when it loads. Channel and map ids are 64-bit throughout.
class KVEMapsModel : public QObject
{
    Q_OBJECT

public:
    explicit KVEMapsModel(QObject* parent = nullptr);
    ~KVEMapsModel() override;

    // Lets the service locator make the model in its second stage.
    static void registerService();

    // The records stay the model's.
    QList<KVEmap*> emaps() const { return m_emaps; }
    // Stores the new map and takes the record; on failure tells the user and the record stays
    // the caller's.
    bool addEmap(KVEmap* emap);
    // Writes the values of the record to the listed map with its ID; the caller keeps the record.
    bool modifyEmap(KVEmap* emap);
    // Forgets this very record; neither the table nor the record is touched.
    bool removeEmap(KVEmap* emap);
    bool hasMapName(const QString& name) const;
    // -1 stands for the map list and always exists.
    bool containsMap(qint64 mapId) const;

    void addChannelMap(qint64 channelId, qint64 mapId);
    // True when the channel is on no map any more. A map id of -1 forgets the channel (it was
    // deleted itself) and returns false.
    bool removeChannelMap(qint64 channelId, qint64 mapId);
    // For a map being deleted: drops it from every channel's list and returns the channels
    // that were on no other map.
    QList<qint64> takeChannelsOnlyOn(qint64 mapId);
    // A canvas stored these objects of the map: added, changed or deleted. Every canvas that
    // shows the map takes them anew from the table.
    void announceObjectsStored(qint64 mapId, const QList<qint64>& objectIds);
    // A canvas stored a new name and colour of an object of the map, and nothing else of it.
    // Every canvas that shows the map takes them over and keeps the object where it shows it.
    void announceObjectRenamed(qint64 mapId, qint64 objectId, const QString& name, const QString& colorName);
    // The channels of a deleted map lose their placed-on-map mark in the group tree, found there
    // by id in one walk over the tree.
    static void unmarkChannels(const QList<qint64>& channelIds);

    // The channel index, for inspection.
    QMap<qint64, QList<qint64>> channelMaps() const { return m_channelMaps; }

signals:
    // The map left the list; its record is deleted right after. Every page lets go of it.
    void emapRemoved(qint64 mapId);
    // The map's stored name, picture or view changed; every page that shows it shows it anew.
    void emapChanged(qint64 mapId);
    // See announceObjectsStored.
    void emapObjectsStored(qint64 mapId, QList<qint64> objectIds);
    // See announceObjectRenamed.
    void emapObjectRenamed(qint64 mapId, qint64 objectId, QString name, QString colorName);

private:
    void load();

    QList<KVEmap*> m_emaps;
    QMap<qint64, QList<qint64>> m_channelMaps;
    QMap<qint64, KVGroupChannel*> m_markedChannels;
};
