#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The operation the IP-camera page is about to write for one row.
enum OPERATION_FLAG {
    OPERATION_ADD = 0,
    OPERATION_DELETE = 1,
    OPERATION_EDIT = 2,
    OPERATION_NONE = -1,
};

// One recorder channel and the IP camera assigned to it (parameter 530): 416 bytes, one per
// channel. The record is kept as its bytes; the unnamed fields pass through unchanged.
struct IpcChannelRecord
{
    static constexpr int ParamId = 530;
    static constexpr int Size = 416;

    static constexpr int OffsetMask = 4;
    static constexpr int OffsetPort = 12;
    static constexpr int OffsetUser = 16;
    static constexpr int OffsetPassword = 52;
    static constexpr int CredentialWidth = 36;
    static constexpr int OffsetProtocol = 89;
    static constexpr int OffsetConfigured = 90;
    static constexpr int OffsetPoeRelease = 94;
    static constexpr int OffsetText104 = 104;
    static constexpr int OffsetText140 = 140;
    static constexpr int OffsetText176 = 176;
    static constexpr int OffsetText212 = 212;
    static constexpr int OffsetText248 = 248;
    static constexpr int TextWidth = 36;
    static constexpr int OffsetNetmask = 284;
    static constexpr int OffsetAlias = 288;
    static constexpr int OffsetAliasPosition = 324;
    static constexpr int OffsetAddress = 328;
    static constexpr int AddressWidth = 64;
    static constexpr int OffsetOnPoePort = 408;
    static constexpr int OffsetPoePortChannel = 409;

    // The page handles this many channels: its flags and masks hold 32.
    static constexpr int MostChannels = 32;
    static constexpr int ProtocolCount = 9;

    // A zeroed record with its size word.
    static QByteArray blank();
    // The record made ready to be written for a channel: size word, mask, configured byte.
    static void prepare(QByteArray& record, int channel, bool configured);
    // The lowest channel of the record's mask, 0 when it names none.
    static int channelOf(const QByteArray& record);

    static QString address(const QByteArray& record);
    static QString netmaskText(const QByteArray& record);
    static void setNetmask(QByteArray& record, const QString& text);
};

// The name of a protocol code (0..8); other codes give the "unknown" text.
QString ipcProtocolName(int code);
// The text numbers of the nine protocol names, in code order.
QList<int> ipcProtocolTextNumbers();

// Whether text is a dotted IPv4 address: four parts of 0-255, any number of leading zeros.
bool isIpv4AddressText(const QString& text);
// The address without leading zeros ("192.168.001.010" -> "192.168.1.10"); empty for a text
// that is not a dotted IPv4 address.
QString normalizedAddress(const QString& text);
// Rewrites a dotted IPv4 address text of at most size bytes (terminator included) in place
// without leading zeros; a text that is no such address is left as it is (false).
bool normalizeAddress(char* text, int size);

#include <QObject>

// The record an add or edit dialog hands back with its Accept; the caller owns it.
class IpcRecordResult : public QObject
{
public:
    explicit IpcRecordResult(const QByteArray& bytes)
        : record(bytes)
    {
    }
    QByteArray record;
};

// The address check both dialogs run on OK when the operator typed an address (a null address
// is not checked: it goes back as the recorder served it); an empty text means the entries may
// be written, else it is the message that tells why not. A typed text that is not a dotted
// IPv4 address is refused rather than written as an empty address, which would drop the
// camera's address without a word. Netmask and port are not checked: their parts are read as
// numbers (0 when not a number). Several channels may hold one address (a camera or encoder
// with several channels behind it): an address that records hold is refused only when it was
// typed in another spelling than the held one (with leading zeros), the edited channel's own
// included. The add dialog passes no records.
QString ipcEntryProblem(const QString* address, const QList<QByteArray>& records);
