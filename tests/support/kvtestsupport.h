#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <utility>

class KVAppSettings;
class QColor;
class QImage;
class QRect;
class QThread;
class QWidget;

namespace KvTest {

// The HOME that ctest gave this test executable (inside the build tree). Every test runs
// with its own; wipeHome() empties it so a test function starts from a fresh user.
QString homePath();
void wipeHome();

// Which share of its rows a test executable runs, when ctest runs it as several shards
// (kv_add_test's SHARDS gives each "KV_TEST_SHARD=<n>/<count>", n from 1): index from 0 below
// count. Without it, the one shard of all rows.
struct Shard
{
    int index = 0;
    int count = 1;
};
Shard testShard();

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

// Keeps a picture for a look by eye: saves it as name (a file name with its suffix, say
// "dock.png") in the folder the environment variable KV_SHOTS_DIR names, made when missing.
// Without KV_SHOTS_DIR (unset or empty) it does nothing and returns true, so that a test run
// writes nowhere outside the build tree. Returns false when the picture could not be written.
// What a picture must show is checked by the test itself, whether it is kept or not.
bool saveShot(const QImage& picture, const QString& name);

// The same for the widget as it is drawn now; it is grabbed only when the picture is kept.
bool saveShot(QWidget* widget, const QString& name);

// What a picture shows in an area (picture coordinates; the part outside the picture is left out).
// Whether anything is drawn there: more than one colour.
bool drawnIn(const QImage& picture, const QRect& area);
// Whether a pixel of nearly the colour is there: thin or anti-aliased strokes keep it at least in
// their middle.
bool holdsColour(const QImage& picture, const QRect& area, const QColor& colour);
// How many colours: a camera's picture has many, a flat fill with a caption a few.
int distinctColours(const QImage& picture, const QRect& area);
// How many strongly coloured pixels, as bars drawn among greys are.
int colouredPixels(const QImage& picture, const QRect& area);
// Where a widget lies in a picture of the widget top.
QRect placeIn(QWidget* top, const QWidget* widget);

// A thread that runs `call` (not started yet), to use where QThread::create would be: that one
// runs its function inside a once-only call of the standard library, and the thread sanitizer
// ignores everything done inside such a call made from an uninstrumented library, so a race on
// that thread would go unseen.
QThread* createThread(std::function<void()> call);

// Waits (at most `ms`, -1: for good) until a thread from createThread has ended; what it did is
// then seen by the thread sanitizer as done before the caller goes on, which QThread::wait alone
// does not show it.
bool join(QThread* thread, int ms = -1);

template <typename Function, typename... Args> QThread* createThread(Function&& function, Args&&... args)
{
    return createThread(std::function<void()>(
        [function = std::forward<Function>(function), ... args = std::forward<Args>(args)]() mutable {
            std::invoke(function, args...);
        }));
}

} // namespace KvTest
