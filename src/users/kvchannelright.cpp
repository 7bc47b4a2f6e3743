/*
 * Gives a QObject, which cannot be copied by itself, value-like copying of its ids and flags. The
 * copy constructors only choose a parent and leave the fields to operator=, while grantAll() and
 * clearAll() both go through setAll(). A new flag has to be added to operator= and setAll(), or
 * copies and bulk changes would miss it.
 */
#include "users/kvchannelright.h"

KVChannelRight::KVChannelRight(QObject* parent)
    : QObject(parent)
{
}

KVChannelRight::KVChannelRight(const KVChannelRight& other)
    : KVChannelRight(other, other.parent())
{
}

KVChannelRight::KVChannelRight(const KVChannelRight& other, QObject* parent)
    : QObject(parent)
{
    *this = other;
}

KVChannelRight& KVChannelRight::operator=(const KVChannelRight& other)
{
    // Only the data fields are assigned; the target keeps its own parent and signal connections.
    UserID = other.UserID;
    GroupChannelID = other.GroupChannelID;
    LiveView = other.LiveView;
    PTZControl = other.PTZControl;
    Capture = other.Capture;
    Record = other.Record;
    Playback = other.Playback;
    DownloadRecord = other.DownloadRecord;
    RemoteRecord = other.RemoteRecord;
    LocalPlayBack = other.LocalPlayBack;
    return *this;
}

void KVChannelRight::grantAll(qint64 userId, qint64 groupChannelId)
{
    setAll(userId, groupChannelId, true);
}

void KVChannelRight::clearAll(qint64 userId, qint64 groupChannelId)
{
    setAll(userId, groupChannelId, false);
}

void KVChannelRight::setAll(qint64 userId, qint64 groupChannelId, bool granted)
{
    UserID = userId;
    GroupChannelID = groupChannelId;
    LiveView = PTZControl = Capture = Record = granted;
    Playback = DownloadRecord = RemoteRecord = LocalPlayBack = granted;
}
