#pragma once

#include <QByteArray>
#include <QString>

// Text in the GBK encoding, as older log files hold it. Qt's own decoder is used when it knows
// the encoding, else the C library's converter; without either the bytes are read as UTF-8.
namespace KvGbkText {

QString decode(const QByteArray& bytes);

} // namespace KvGbkText
