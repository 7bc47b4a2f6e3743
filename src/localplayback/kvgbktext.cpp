#include "localplayback/kvgbktext.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace {

constexpr char ReplacementCharacter[] = "\xEF\xBF\xBD";

// Null when the C library has no GBK converter.
bool decodeWithIconv(const QByteArray& bytes, QString* text)
{
    iconv_t converter = iconv_open("UTF-8", "GBK");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    QByteArray out;
    // A GBK character of one or two bytes becomes at most three UTF-8 bytes.
    out.resize(bytes.size() * 2 + 4);
    QByteArray in = bytes;
    char* inPointer = in.data();
    size_t inLeft = size_t(in.size());
    char* outPointer = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype written = outPointer - out.data();
            out.resize(out.size() * 2);
            outPointer = out.data() + written;
            outLeft = size_t(out.size() - written);
            continue;
        }
        // A character cut off at the end is left out, as Qt's decoder does.
        if (errno == EINVAL)
            break;
        // A byte that starts no GBK character: one replacement character stands for it and the
        // reading goes on after it.
        if (outLeft < 3) {
            const qsizetype written = outPointer - out.data();
            out.resize(out.size() + 16);
            outPointer = out.data() + written;
            outLeft = size_t(out.size() - written);
        }
        for (char c : ReplacementCharacter) {
            if (c == '\0')
                break;
            *outPointer++ = c;
            --outLeft;
        }
        ++inPointer;
        --inLeft;
    }
    iconv_close(converter);
    out.truncate(outPointer - out.data());
    *text = QString::fromUtf8(out);
    return true;
}

} // namespace

namespace KvGbkText {

QString decode(const QByteArray& bytes)
{
    // The whole file at once: a character cut off at the end is left out rather than kept as
    // state for more bytes.
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    if (decoder.isValid())
        return decoder.decode(bytes);
    QString text;
    if (decodeWithIconv(bytes, &text))
        return text;
    return QString::fromUtf8(bytes);
}

} // namespace KvGbkText
