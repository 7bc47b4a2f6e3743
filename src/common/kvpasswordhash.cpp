/*
 * Turns a password into a self-describing text and checks a password against such a text. hash()
 * draws a salt, derives a key and writes both with the round count; verify() has parse() take the
 * text apart, derives again with the salt and rounds found there, and compares the keys. The
 * rounds set for tests therefore affect new hashes only, not how stored ones are checked.
 */
#include "common/kvpasswordhash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <atomic>

namespace {

const QLatin1String scheme("pbkdf2-sha256");
// Must stay a multiple of 4, because hash() fills the salt in 32-bit words.
constexpr int saltBytes = 16;
constexpr int keyBytes = 32;
// Bounds a stored value may ask for. No value this program wrote asks for more rounds than it
// writes, so a row asking for more was not made here: refusing it keeps a tampered row from
// turning every login check into minutes of work on the GUI thread.
constexpr int minIterations = 1000;
// Tied to the rounds hash() writes by default: raising `iterations` lifts this bound with it,
// while lowering it would make stored values with more rounds fail to verify.
constexpr int maxIterations = KVPasswordHash::iterations;
std::atomic<int> g_rounds { KVPasswordHash::iterations };

// Encoding, digest and key length are part of the stored format; changing one makes existing
// values stop matching.
QByteArray derive(const QString& password, const QByteArray& salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, rounds, keyBytes);
}

struct Parsed
{
    bool valid = false;
    int rounds = 0;
    QByteArray salt;
    QByteArray key;
};

Parsed parse(const QString& stored)
{
    Parsed parsed;
    // Base64 contains no '$', so a well-formed value always splits into exactly four parts.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != scheme)
        return parsed;
    bool ok = false;
    parsed.rounds = parts.at(1).toInt(&ok);
    if (!ok || parsed.rounds < minIterations || parsed.rounds > maxIterations)
        return parsed;
    // Strict decoding: a foreign character fails the value instead of being skipped.
    const auto decode = [](const QString& text, QByteArray& out) {
        const auto result
            = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        out = result.decoded;
        return bool(result);
    };
    if (!decode(parts.at(2), parsed.salt) || !decode(parts.at(3), parsed.key))
        return parsed;
    // A salt may be shorter than the 16 bytes hash() writes, down to 8, but the key must be
    // exactly as long as what derive() returns.
    parsed.valid = parsed.salt.size() >= 8 && parsed.key.size() == keyBytes;
    return parsed;
}

bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    // Gathers the differences of all bytes instead of stopping at the first, so the time taken
    // does not tell how many leading bytes matched.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

} // namespace

QString KVPasswordHash::hash(const QString& password)
{
    QByteArray salt(saltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), saltBytes / 4);
    const int rounds = g_rounds.load();
    const QByteArray key = derive(password, salt, rounds);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(scheme)
        .arg(rounds)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool KVPasswordHash::verify(const QString& password, const QString& stored)
{
    const Parsed parsed = parse(stored);
    if (!parsed.valid)
        return false;
    return constantTimeEqual(derive(password, parsed.salt, parsed.rounds), parsed.key);
}

bool KVPasswordHash::isHash(const QString& stored)
{
    return parse(stored).valid;
}

void KVPasswordHash::setRoundsForTests(int rounds)
{
    // Clamped to the range parse() accepts, or new hashes would not verify: 1 becomes 1000, 5000
    // stays, 0 or less gives 100000.
    g_rounds = rounds <= 0 ? iterations : qBound(minIterations, rounds, maxIterations);
}
