/*
 * Holds the map records and, per channel, the ids of the maps it is placed on. Both are read from
 * the database at construction; later adds and changes go to the database first and reach the list
 * only when that worked. removeEmap() and the methods on m_channelMaps touch memory only, so the
 * caller does the database part itself. emapChanged and emapRemoved go out after the list has
 * changed, so a receiver sees the new state.
 */
#include "emap/kvemapsmodel.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "emap/kvemap.h"
#include "emap/kvemaptable.h"
#include "widgets/model_msghelper.h"

#include <QSet>

KVEMapsModel::KVEMapsModel(QObject* parent)
    : QObject(parent)
{
    load();
}

KVEMapsModel::~KVEMapsModel()
{
    qDeleteAll(m_emaps);
}

void KVEMapsModel::registerService()
{
    Model_ServiceLocator::registerFactory<KVEMapsModel>(
        [](QObject* parent) { return new KVEMapsModel(parent); });
}

void KVEMapsModel::load()
{
    {
        KVEmapTable maps;
        m_emaps = maps.getAllEmaps();
    }
    KVEmapObjectTable objects;
    const QList<std::pair<qint64, qint64>> placed = objects.getChannelPlacements();
    QList<qint64> channelIds;
    channelIds.reserve(placed.size());
    // A channel on two maps comes twice, and m_channelMaps then lists both maps.
    for (const auto& [channelId, mapId] : placed) {
        channelIds.append(channelId);
        addChannelMap(channelId, mapId);
    }
    if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel())
        m_markedChannels = groups->markMapChannels(channelIds);
}

bool KVEMapsModel::addEmap(KVEmap* emap)
{
    if (!emap)
        return false;
    KVEmapTable table;
    if (!table.addEmap(emap)) {
        if (Model_MsgHelper* helper = Model_ServiceLocator::msgHelper())
            helper->showMessage(KVLanguage::text(449));
        return false;
    }
    // From here the destructor's qDeleteAll() owns the record; a parent could delete it while it
    // is still listed. On failure it stays the caller's.
    emap->setParent(nullptr);
    m_emaps.append(emap);
    return true;
}

bool KVEMapsModel::modifyEmap(KVEmap* emap)
{
    if (!emap)
        return false;
    KVEmap* listed = nullptr;
    // Matched by ID, as the changed record may be a separate copy. The listed object is
    // overwritten in place, so pointers held by thumbnails stay valid.
    for (KVEmap* candidate : std::as_const(m_emaps)) {
        if (candidate->ID == emap->ID) {
            listed = candidate;
            break;
        }
    }
    if (!listed)
        return false;
    KVEmapTable table;
    if (!table.updateEmap(emap)) {
        if (Model_MsgHelper* helper = Model_ServiceLocator::msgHelper())
            helper->showMessage(KVLanguage::text(450));
        return false;
    }
    *listed = *emap;
    emit emapChanged(listed->ID);
    return true;
}

bool KVEMapsModel::removeEmap(KVEmap* emap)
{
    if (!emap || !m_emaps.removeOne(emap))
        return false;
    // The record is off the list but not deleted: containsMap() already says false to receivers,
    // and the caller deletes it afterwards.
    emit emapRemoved(emap->ID);
    return true;
}

bool KVEMapsModel::hasMapName(const QString& name) const
{
    for (const KVEmap* emap : m_emaps) {
        if (emap->Name == name)
            return true;
    }
    return false;
}

bool KVEMapsModel::containsMap(qint64 mapId) const
{
    if (mapId == -1)
        return true;
    for (const KVEmap* emap : m_emaps) {
        if (emap->ID == mapId)
            return true;
    }
    return false;
}

void KVEMapsModel::addChannelMap(qint64 channelId, qint64 mapId)
{
    m_channelMaps[channelId].append(mapId);
}

bool KVEMapsModel::removeChannelMap(qint64 channelId, qint64 mapId)
{
    // take() forgets the channel, and only one with maps left is put back. With channel 7 on maps
    // 3 and 4, removing 3 leaves 4 and returns false; removing 4 then returns true, the last map
    // being gone. A mapId of -1 forgets the channel and returns false.
    QList<qint64> maps = m_channelMaps.take(channelId);
    if (mapId == -1)
        return false;
    if (maps.size() < 2)
        return true;
    maps.removeOne(mapId);
    m_channelMaps.insert(channelId, maps);
    return false;
}

void KVEMapsModel::announceObjectsStored(qint64 mapId, const QList<qint64>& objectIds)
{
    if (!objectIds.isEmpty())
        emit emapObjectsStored(mapId, objectIds);
}

void KVEMapsModel::announceObjectRenamed(
    qint64 mapId, qint64 objectId, const QString& name, const QString& colorName)
{
    emit emapObjectRenamed(mapId, objectId, name, colorName);
}

void KVEMapsModel::unmarkChannels(const QList<qint64>& channelIds)
{
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    if (!groups || channelIds.isEmpty())
        return;
    const QSet<qint64> wanted(channelIds.cbegin(), channelIds.cend());
    QList<KVGroupChannel*> unmarked;
    for (KVGroup* group : groups->groups()) {
        for (KVGroupDevice* groupDevice : group->groupDevices()) {
            for (KVGroupChannel* channel : groupDevice->channels()) {
                // The loops do not stop at a match, so a channel listed in several groups is
                // unmarked in each; one not marked is left out of the update.
                if (channel->onMap && wanted.contains(channel->ID)) {
                    channel->onMap = false;
                    unmarked.append(channel);
                }
            }
        }
    }
    if (!unmarked.isEmpty())
        groups->updateChannels(unmarked);
}

QList<qint64> KVEMapsModel::takeChannelsOnlyOn(qint64 mapId)
{
    QList<qint64> only;
    for (auto it = m_channelMaps.begin(); it != m_channelMaps.end(); ++it) {
        const qsizetype at = it->indexOf(mapId);
        if (at < 0)
            continue;
        // The size is read before the removal. For map 3, with channel 7 on [3], 8 on [3, 4] and 9
        // on [4], the result is 7; 8 keeps [4] and 7 an empty list.
        if (it->size() == 1)
            only.append(it.key());
        it->removeAt(at);
    }
    return only;
}
