#pragma once

#include <QString>

// Salted, slow hashes of the client's own user passwords, for login checks. A stored value
// reads "pbkdf2-sha256$<iterations>$<salt>$<key>" (salt and key in base64), so the work factor
// can be raised later without invalidating stored passwords.
class KVPasswordHash
{
public:
    // A new hash of the password with a fresh random salt.
    static QString hash(const QString& password);
    // Whether the password matches a value made by hash(). Anything else, a malformed value
    // or one asking for more rounds than hash() uses included, never matches (and is not
    // computed).
    static bool verify(const QString& password, const QString& stored);
    // Whether the text has the form of a value made by hash().
    static bool isHash(const QString& stored);

    // The work factor hash() writes. Values made with fewer rounds, down to a floor, still verify.
    static constexpr int iterations = 100000;
    // Tests that store hundreds of users lower the rounds hash() uses (never below the floor
    // verify() accepts), so that each takes a millisecond instead of a second; 0 restores
    // `iterations`. The program never calls it.
    static void setRoundsForTests(int rounds);
};
