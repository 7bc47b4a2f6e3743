#pragma once

#include "qkvadapterrecords.h"
// Recordings.
#include "kvsimrecordings.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>

// An account on a simulated recorder. The password is kept only as a salted hash.
struct KVSimAccount
{
    QString user;
    QByteArray salt;
    QByteArray passwordHash;
    QByteArray rights; // 40-byte rights block reported in the device information

    void setPassword(const QByteArray& password);
    bool checkPassword(const QByteArray& password) const;
};

// Something the recorder raises by itself at a fixed period: an alarm message (begins, and ends
// after durationMs) or a device notice.
struct KVSimSchedule
{
    int eventType = 0; // KVEventDeviceMessage or KVEventDeviceNotice
    int code = 0;
    int channel = 0;
    int periodMs = 0;
    int durationMs = 0;
};

// Picture size and rate of one of a recorder's live streams.
struct KVSimStreamFormat
{
    int width = 704;
    int height = 576;
    int framesPerSecond = 25;
};

// One recorder of the simulated fleet: what it reports about itself, who may log in, where it
// is on the network and what it does by itself.
class KVSimRecorder
{
public:
    KVSimRecorder();

    // Fills the device information from a named profile ("older", "newer", "nvr", "analytics",
    // "firmware", "factory"); false for an unknown name.
    bool applyProfile(const QString& profile, int channels);

    int deviceKind() const;
    int channelCount() const { return m_channels; }
    void setChannelCount(int channels);
    bool hasFirmwareNotice() const;
    bool hasAnalytics() const;
    bool hasTalk() const;

    const KVSimAccount* account(const QByteArray& user) const;
    KVSimAccount* account(const QByteArray& user);
    // The account, when the user exists and the password matches; else null.
    const KVSimAccount* authenticate(const QByteArray& user, const QByteArray& password) const;

    // The device information as the given account sees it.
    QByteArray deviceInfoFor(const KVSimAccount* account) const;
    void setDeviceInfoByte(int offset, quint8 value);
    quint8 deviceInfoByte(int offset) const;

    QByteArray statusTablePayload() const; // message 611
    QByteArray statusRecordPayload() const; // messages 610 / 614
    QByteArray foundDeviceRecord() const; // LAN search
    bool matchesAddress(const QByteArray& host, int port) const;

    static quint32 allChannelsMask(int channels);
    static QByteArray rightsBlock(
        bool configure, quint32 live, quint32 playback, quint32 backup, quint32 ptz);

    QString id;
    QString name;
    QString cloudId;
    QString address;
    QString netMask;
    QString gateway;
    QString extraAddress1;
    QString extraAddress2;
    QString mac;
    QString firmware;
    QString hardwareVersion;
    QString kernelVersion;
    QString webVersion;
    QString altName;
    int diskCount = 2; // from the profile, or the fleet entry's "disks"

    quint16 port = 9000;
    quint32 webPort = 80;
    qint32 mode = 2;
    qint32 extraValue1 = 0;
    qint32 extraValue2 = 0;
    bool up = true;
    bool lanVisible = true;
    quint8 firmwareAnswer = 0;
    QList<KVSimAccount> accounts;
    QList<KVSimSchedule> schedules;
    QVector<KVChannelStatusEntry> channelStatus; // device kind 3
    QByteArray peaPayload; // message 205, 264 bytes per channel
    QByteArray oscPayload; // message 206, 272 bytes per channel
    QList<int> scriptedLogins; // codes the next login attempts answer with
    KVSimStreamFormat mainStream;
    KVSimStreamFormat subStream { 352, 288, 25 };
    // A channel's own stream format and whether it is served, as a stored encoding set them;
    // a channel nothing was stored for runs the recorder's mainStream / subStream.
    KVSimStreamFormat streamFormat(int channel, bool sub) const;
    void setChannelStreamFormat(int channel, bool sub, const KVSimStreamFormat& format);
    bool streamServed(int channel, bool sub) const { return !m_streamsOff.contains(streamKey(channel, sub)); }
    void setStreamServed(int channel, bool sub, bool served);
    // The recorder's wall clock minus the PC's local wall clock, in microseconds.
    qint64 clockOffsetUs = 0;

private:
    void resizeChannelData();
    static int streamKey(int channel, bool sub) { return channel * 2 + (sub ? 1 : 0); }

    QHash<int, KVSimStreamFormat> m_channelFormats; // by streamKey
    QSet<int> m_streamsOff; // by streamKey

    QByteArray m_info; // 328 bytes, rights block left zero
    int m_channels = 0;

    // Recordings.
public:
    KVSimRecordingPlan recordings;
};
