#pragma once

#include <QObject>

// One TChannelRight row: what a user may do with one group channel.
class KVChannelRight : public QObject
{
    Q_OBJECT
public:
    explicit KVChannelRight(QObject* parent = nullptr);
    // Copies every field; the copy takes the parent of the source.
    KVChannelRight(const KVChannelRight& other);
    KVChannelRight(const KVChannelRight& other, QObject* parent);
    KVChannelRight& operator=(const KVChannelRight& other);

    void grantAll(qint64 userId, qint64 groupChannelId);
    void clearAll(qint64 userId, qint64 groupChannelId);

    qint64 UserID = -1;
    qint64 GroupChannelID = -1;
    bool LiveView = false;
    bool PTZControl = false;
    bool Capture = false;
    bool Record = false;
    bool Playback = false;
    bool DownloadRecord = false;
    bool RemoteRecord = false;
    bool LocalPlayBack = false;

private:
    void setAll(qint64 userId, qint64 groupChannelId, bool granted);
};
