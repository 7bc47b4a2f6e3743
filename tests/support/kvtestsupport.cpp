/*
 * Sets up a fresh user and database for client tests, reads and keeps pictures of widgets, and
 * runs threads whose ends can be followed. setUpClient wipes the home and fills in the identity
 * before it asks for the settings, and freshDatabase needs those settings for its path. The pixel
 * checks first clip their area to the picture. createThread and join belong together: the
 * hand-over at the end of run is taken over once the wait has succeeded.
 */
#include "kvtestsupport.h"

#include "common/kvappinfo.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "platform/adapter/kvhandover.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QThread>
#include <QWidget>

namespace KvTest {

QString homePath()
{
    const QByteArray home = qgetenv("KV_TEST_HOME");
    // With KV_TEST_HOME unset or empty this is the user's real home, which is why wipeHome looks
    // at the path before it deletes.
    return home.isEmpty() ? QDir::homePath() : QString::fromLocal8Bit(home);
}

void wipeHome()
{
    const QString home = homePath();
    // Never wipe a real home: only the folders ctest made for the tests.
    Q_ASSERT(home.contains(QLatin1String("test-home")));
    // Q_ASSERT compiles to nothing in a release build, so this check is what stops the deletion
    // there.
    if (!home.contains(QLatin1String("test-home")))
        return;
    QDir dir(home);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // isDir() is also true for a link to a folder. Such a link is removed as a file, so that
        // what it points to, perhaps outside the test home, keeps its content.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

Shard testShard()
{
    const QList<QByteArray> parts = qgetenv("KV_TEST_SHARD").split('/');
    bool numberOk = false;
    bool countOk = false;
    const int number = parts.size() == 2 ? parts.at(0).toInt(&numberOk) : 0;
    const int count = parts.size() == 2 ? parts.at(1).toInt(&countOk) : 0;
    // "2/4" gives index 1 of 4. An unset variable, "0/4", "5/4" or "a/4" gives the default shard,
    // so that all rows run rather than none.
    if (!numberOk || !countOk || count < 1 || number < 1 || number > count)
        return {};
    return { number - 1, count };
}

QString programFolder()
{
    // Needs the application object to exist, as Qt takes the folder from it.
    return QCoreApplication::applicationDirPath();
}

QString factoryDatabase()
{
    return QDir(programFolder()).absoluteFilePath(QStringLiteral("default.db"));
}

void setUpIdentity()
{
    wipeHome();
    KVAppInfo::companyName() = QStringLiteral("kelvomar");
    KVAppInfo::fillFromExecutable(QDir(programFolder()).absoluteFilePath(QStringLiteral("Orvik")));
}

KVAppSettings* setUpClient()
{
    setUpIdentity();
    return Model_ServiceLocator::appSettings();
}

bool freshDatabase(QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QString path = KVDatabase::databasePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot make the folder of %1").arg(path));
    // An open connection would keep writing to the removed file.
    KVDatabase().openDatabase(QStringLiteral("/nonexistent/released.db"));
    // QFile::copy does not overwrite, so the old file has to go first; if it cannot be removed,
    // the copy below fails and reports it.
    QFile::remove(path);
    if (!QFile::copy(factoryDatabase(), path))
        return fail(QStringLiteral("cannot copy %1 to %2").arg(factoryDatabase(), path));
    // The copy takes over the factory file's permissions, so a read-only original would leave a
    // database that cannot be written. This has to come before the database is opened.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    KVDatabase().openDatabase(path);
    return KVDatabase::checkDatabase(error);
}

QList<QWidget*> visibleNotes()
{
    QList<QWidget*> result;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("tooltip") && widget->isVisible())
            result << widget;
    }
    return result;
}

namespace {

// The folder the pictures are kept in; empty when none are wanted.
QString shotsFolder()
{
    return qEnvironmentVariable("KV_SHOTS_DIR");
}

} // namespace

bool saveShot(const QImage& picture, const QString& name)
{
    const QString folder = shotsFolder();
    // Returns before the picture is looked at, so even a null picture passes when none are wanted.
    if (folder.isEmpty())
        return true;
    if (picture.isNull() || !QDir().mkpath(folder))
        return false;
    return picture.save(QDir(folder).filePath(name));
}

bool saveShot(QWidget* widget, const QString& name)
{
    if (shotsFolder().isEmpty())
        return true;
    return widget && saveShot(widget->grab().toImage(), name);
}

bool drawnIn(const QImage& picture, const QRect& area)
{
    // An area from x -5, 10 wide, is cut to columns 0 to 4. With nothing left there is no first
    // pixel to compare with, hence the early return.
    const QRect inside = area & picture.rect();
    if (inside.isEmpty())
        return false;
    const QRgb first = picture.pixel(inside.topLeft());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (picture.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

bool holdsColour(const QImage& picture, const QRect& area, const QColor& colour)
{
    const QRect inside = area & picture.rect();
    // QRect's bottom and right are inclusive, hence <=. For an empty rectangle they lie before top
    // and left, so the loops do not run and the answer is false.
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            // Each channel may be off by 39 at most: for a wanted red of 200, 161 to 239 pass.
            // Alpha is not compared.
            if (qAbs(pixel.red() - colour.red()) < 40 && qAbs(pixel.green() - colour.green()) < 40
                && qAbs(pixel.blue() - colour.blue()) < 40)
                return true;
        }
    }
    return false;
}

int distinctColours(const QImage& picture, const QRect& area)
{
    QSet<QRgb> colours;
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        // Counts exact values, alpha included, so two shades one step apart are two colours.
        for (int x = inside.left(); x <= inside.right(); ++x)
            colours.insert(picture.pixel(x, y));
    }
    return int(colours.size());
}

int colouredPixels(const QImage& picture, const QRect& area)
{
    int count = 0;
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            const int high = qMax(pixel.red(), qMax(pixel.green(), pixel.blue()));
            const int low = qMin(pixel.red(), qMin(pixel.green(), pixel.blue()));
            // The spread between the strongest and weakest channel tells colour from grey: (200,
            // 110, 110) has 90 and counts, (200, 120, 120) has exactly 80 and does not, and a pure
            // grey has 0.
            count += high - low > 80 ? 1 : 0;
        }
    }
    return count;
}

QRect placeIn(QWidget* top, const QWidget* widget)
{
    // top must be an ancestor of widget, as mapTo requires.
    return QRect(widget->mapTo(top, QPoint()), widget->size());
}

namespace {

class FunctionThread final : public QThread
{
public:
    explicit FunctionThread(std::function<void()> call)
        : m_call(std::move(call))
    {
    }

protected:
    void run() override
    {
        m_call();
        // Has to stay the last step: only what the call did before the hand-over is covered by it.
        kvHandOver(this);
    }

private:
    std::function<void()> m_call;
};

} // namespace

// The thread has no parent, so the caller owns it and may delete it only after it has ended.
QThread* createThread(std::function<void()> call)
{
    return new FunctionThread(std::move(call));
}

bool join(QThread* thread, int ms)
{
    // A negative ms selects the wait without a limit. A thread that was never started counts as
    // ended for QThread::wait, so start it before joining.
    const bool ended = ms < 0 ? thread->wait() : thread->wait(ms);
    // After a timeout the thread may still be running and has perhaps handed nothing over, so
    // nothing is taken over and the caller can join again.
    if (ended)
        kvTakeOver(thread);
    return ended;
}

} // namespace KvTest
