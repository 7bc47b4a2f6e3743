#pragma once

#include <QString>

namespace KvTest {

// The HOME that ctest gave this test executable (inside the build tree). Every test runs
// with its own; wipeHome() empties it so a test function starts from a fresh user.
QString homePath();
void wipeHome();

// The folder of the test executable, laid out like the program folder (default.ini,
// default.db, Language/ENU.xml ...).
QString programFolder();

} // namespace KvTest
