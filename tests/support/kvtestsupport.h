#pragma once

#include <QList>
#include <QString>

class KVAppSettings;
class QWidget;

namespace KvTest {

// The HOME that ctest gave this test executable (inside the build tree). Every test runs
// with its own; wipeHome() empties it so a test function starts from a fresh user.
QString homePath();
void wipeHome();

// The folder of the test executable, laid out like the program folder (default.ini,
// default.db, Language/ENU.xml ...).
QString programFolder();

// The factory database in the program folder; tests copy it, never write to it.
QString factoryDatabase();

// Starts like main does, as the program "Orvik" of "kelvomar" lying in the program folder:
// an empty HOME and the identity strings filled. The user settings are not made yet, for
// tests that watch what their first use does.
void setUpIdentity();

// setUpIdentity(), then the user settings through the service locator (so the settings file
// and the user's data folders are where the program puts them). Returns the settings, null
// when they could not be made. Call once per test executable, from initTestCase.
KVAppSettings* setUpClient();

// Puts a fresh copy of the factory database, owner read and write only, at the place the
// settings give (KVDatabase::databasePath()) and points this thread's connection at it; the
// connection lets go of the old file first, so tests may call it from init() for every test
// function. Needs setUpClient(). Returns whether the new database is usable; error gets the
// reason when it is not.
bool freshDatabase(QString* error = nullptr);

// The message helper's popup notes now on screen.
QList<QWidget*> visibleNotes();

} // namespace KvTest
