/*
 * Builds the body of the FTP account check from typed texts and tells beforehand whether a text
 * fits.
 */
#include "remoteconfig/nvrpages/networkservicerecords.h"

#include "platform/adapter/qkvadapterrecords.h"
#include "remoteconfig/common/recordfields.h"

#include <cstring>

namespace FtpRecord {

namespace {

// Copies only the text's bytes, so the field must already be zeroed.
template <size_t Width> void putText(char (&field)[Width], const QString& text)
{
    const QByteArray bytes = RecordFields::fittedText(text, int(Width));
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

} // namespace

QByteArray testBody(const QString& server, qint32 port, const QString& user, const QString& password)
{
    FtpTestBody body;
    std::memset(&body, 0, sizeof body);
    putText(body.server, server);
    body.port = port;
    putText(body.user, user);
    putText(body.password, password);
    QByteArray bytes(reinterpret_cast<const char*>(&body), sizeof body);
    // Clears the password from the stack copy; the returned bytes still contain it.
    std::memset(&body, 0, sizeof body);
    return bytes;
}

bool fitsTestBody(const QString& text)
{
    // Counts UTF-8 bytes, not characters: twenty two-byte letters make 40 and do not fit.
    return text.toUtf8().size() <= TestTextBytes;
}

} // namespace FtpRecord
