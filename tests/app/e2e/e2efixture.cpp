#include "e2efixture.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/types.h>

namespace e2e {

namespace {

QProcess* s_display = nullptr;
QByteArray s_displayName;
qint64 s_displayPid = 0;

// QtTest ends the process itself for some options (-functions, -help): the display goes with it.
void stopDisplayAtExit()
{
    if (s_displayPid > 0)
        ::kill(pid_t(s_displayPid), SIGTERM);
}

// Starts a virtual display of our own; empty when none can be had.
QByteArray startDisplay()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return QByteArray();
    s_display = new QProcess;
    // -displayfd 1: Xvfb picks a free display and prints its number on stdout once ready.
    s_display->start(xvfb,
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    while (!number.contains('\n') && timer.elapsed() < 15000 && s_display->state() != QProcess::NotRunning) {
        s_display->waitForReadyRead(200);
        number += s_display->readAllStandardOutput();
    }
    number = number.trimmed();
    s_displayPid = s_display->processId();
    if (s_displayPid > 0)
        std::atexit(stopDisplayAtExit);
    return number.isEmpty() ? QByteArray() : ':' + number;
}

} // namespace

// Bounding box of everything that is not the display's empty background.
QRect paintedArea(const QImage& screen)
{
    const QRgb background = screen.pixel(0, 0);
    QRect area;
    for (int y = 0; y < screen.height(); y += 2) {
        const QRgb* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); x += 2) {
            if (line[x] != background)
                area |= QRect(x, y, 2, 2);
        }
    }
    return area;
}

// The folder the program lies in, laid out as the build leaves it.
QString programFolder()
{
    return QFileInfo(QStringLiteral(KV_PROGRAM)).absolutePath();
}

// Text number n of a language file: its n-th "string" element.
QString languageText(const QString& file, int number)
{
    QFile xml(file);
    if (!xml.open(QIODevice::ReadOnly))
        return QString();
    QXmlStreamReader reader(&xml);
    int index = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("string")) {
            const QString text = reader.readElementText();
            if (index++ == number)
                return text;
        }
    }
    return QString();
}

// The English wording the built program shows for a text number.
QString englishText(int number)
{
    return languageText(programFolder() + QStringLiteral("/Language/ENU.xml"), number);
}

// The simulated recorders of the fleet file laid out beside the program.
QList<FleetRecorder> fleetRecorders()
{
    QFile file(programFolder() + QStringLiteral("/kvfleet.json"));
    QList<FleetRecorder> recorders;
    if (!file.open(QIODevice::ReadOnly))
        return recorders;
    const QJsonArray entries
        = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("recorders")).toArray();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        recorders.append({ entry.value(QStringLiteral("name")).toString(),
            entry.value(QStringLiteral("address")).toString(), entry.value(QStringLiteral("port")).toInt(),
            entry.value(QStringLiteral("channels")).toInt() });
    }
    return recorders;
}

// Stores `recorder` as device 1 under `name`, logged in as "admin" with `password`.
bool insertRecorder(
    QSqlQuery& query, const FleetRecorder& recorder, const QString& name, const QString& password)
{
    if (!query.prepare(QStringLiteral("INSERT INTO TDevice(ID, Name, Address, Port, User, Password, "
                                      "ChannelNum, IsVirtualDevice) VALUES(1, ?, ?, ?, ?, ?, ?, 0)")))
        return false;
    query.addBindValue(name);
    query.addBindValue(recorder.address);
    query.addBindValue(recorder.port);
    query.addBindValue(QStringLiteral("admin"));
    query.addBindValue(password);
    query.addBindValue(recorder.channels);
    return query.exec();
}

// Stores `recorder` as device 1, "front shop", with the demo fleet's administrator login.
bool insertFrontShop(QSqlQuery& query, const FleetRecorder& recorder)
{
    return insertRecorder(query, recorder, QStringLiteral("front shop"), QStringLiteral("shop1234"));
}

// Stores `recorder` as insertRecorder() does, on a connection of its own to the database file.
bool storeRecorder(
    const QString& databasePath, const FleetRecorder& recorder, const QString& name, const QString& password)
{
    bool stored = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("recorder"));
        db.setDatabaseName(databasePath);
        if (db.open()) {
            QSqlQuery query(db);
            stored = insertRecorder(query, recorder, name, password);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("recorder"));
    return stored;
}

QString xdotool()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdotool"));
}

// Runs a helper and returns what it printed; empty when it failed.
QString output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(patience(10000)) || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// Visible top-level windows whose name is exactly this one.
QStringList windowsNamed(const QString& name)
{
    const QString found = output(xdotool(),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QLatin1Char('^') + QRegularExpression::escape(name) + QLatin1Char('$') });
    return found.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The children of the root window from the top of the stack down (as xwininfo lists them).
QStringList stackingOrder()
{
    QStringList order;
    const QString tree = output(QStandardPaths::findExecutable(QStringLiteral("xwininfo")),
        { QStringLiteral("-root"), QStringLiteral("-children") });
    static const QRegularExpression window(QStringLiteral("^\\s+(0x[0-9a-f]+)\\s"));
    for (const QString& line : tree.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = window.match(line);
        if (match.hasMatch())
            order.append(match.captured(1));
    }
    return order;
}

// The width of a window as the X server has it; 0 when unknown.
int windowWidth(const QString& window)
{
    return output(xdotool(), { QStringLiteral("getwindowgeometry"), window })
        .section(QStringLiteral("Geometry: "), 1)
        .section(QLatin1Char('x'), 0, 0)
        .toInt();
}

// xdotool prints decimal window ids, xwininfo hexadecimal ones.
QString hexId(const QString& decimal)
{
    return QStringLiteral("0x") + QString::number(decimal.toULongLong(), 16);
}

// Moves the pointer to a point of a window (its own coordinates) and clicks there.
bool clickIn(const QString& window, int x, int y, int count)
{
    const QString tool = xdotool();
    if (QProcess::execute(tool,
            { QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                QString::number(y) })
        != 0)
        return false;
    return QProcess::execute(tool,
               { QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
                   QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1") })
        == 0;
}

QImage screenNow()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The settings file read afresh, as the next start reads it.
QVariant storedSetting(const QString& path, const QString& key)
{
    return QSettings(path, QSettings::IniFormat).value(key);
}

// A part of a window as it looks now (window coordinates).
QImage windowPart(const QString& window, const QRect& part)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(WId(window.toULongLong()), part.x(), part.y(), part.width(), part.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Waits, bounded, until a part of a window no longer looks as it did.
bool waitForChange(const QString& window, const QRect& part, const QImage& before, int timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < patience(timeout)) {
        if (windowPart(window, part) != before)
            return true;
        QTest::qWait(100);
    }
    return false;
}

// Writes a layout file whose main window has a tab for each page kind of `viewTypes`, the last
// one current, as a previous run leaves it.
void writeLayout(const QString& path, const QList<int>& viewTypes)
{
    QSettings layout(path, QSettings::IniFormat);
    layout.clear();
    layout.beginWriteArray(QStringLiteral("window_status"), 1);
    layout.setArrayIndex(0);
    layout.setValue(QStringLiteral("windowGeometry"), QRect(128, 16, 1024, 768));
    layout.setValue(QStringLiteral("isFullScreen"), false);
    layout.setValue(QStringLiteral("isCurWindow"), true);
    layout.setValue(QStringLiteral("isMainWindow"), true);
    layout.setValue(QStringLiteral("maxTabIndex"), int(viewTypes.size()) - 1);
    layout.beginWriteArray(QStringLiteral("view_status"), int(viewTypes.size()));
    for (int view = 0; view < viewTypes.size(); ++view) {
        layout.setArrayIndex(view);
        layout.setValue(QStringLiteral("isCurView"), view == viewTypes.size() - 1);
        layout.setValue(QStringLiteral("viewType"), viewTypes.at(view));
        layout.setValue(QStringLiteral("order"), view);
        writeTiles(layout, {});
        layout.beginWriteArray(QStringLiteral("Emap_status"), 0);
        layout.endArray();
    }
    layout.endArray();
    layout.endArray();
}

// A layout file that opens the control panel and, as the current tab, one more page.
void writeLayout(const QString& path, int viewType)
{
    writeLayout(path, QList<int> { 0, viewType });
}

// The tiles of a page written into a layout, inside its view_status entry.
void writeTiles(QSettings& layout, const QList<qint64>& channels)
{
    layout.beginWriteArray(QStringLiteral("mainview_status"), channels.isEmpty() ? 0 : 1);
    if (!channels.isEmpty()) {
        layout.setArrayIndex(0);
        layout.setValue(QStringLiteral("screenIndex"), 1);
        layout.setValue(QStringLiteral("screenBeginIndex"), 0);
        layout.setValue(QStringLiteral("isScreenEnlarge"), 0);
        layout.setValue(QStringLiteral("autoSwitchInterval"), 1);
        layout.setValue(QStringLiteral("autoSwitchIndependent"), 0);
        layout.setValue(QStringLiteral("autoSwitchIsOn"), 0);
        layout.beginWriteArray(QStringLiteral("stream_status"), int(channels.size()));
        for (int tile = 0; tile < channels.size(); ++tile) {
            layout.setArrayIndex(tile);
            layout.setValue(QStringLiteral("groupChannelID"), channels.at(tile));
            layout.setValue(QStringLiteral("videoIndex"), tile);
            layout.setValue(QStringLiteral("isCurSelected"), tile == 0 ? 1 : 0);
            layout.setValue(QStringLiteral("isSoundOn"), 0);
        }
        layout.endArray();
    }
    layout.endArray();
}

// A layout file whose main window holds the control panel and, in front, a live view of
// `channels`.
void writeLiveLayout(const QString& path, const QList<qint64>& channels)
{
    QSettings layout(path, QSettings::IniFormat);
    layout.clear();
    layout.beginWriteArray(QStringLiteral("window_status"), 1);
    layout.setArrayIndex(0);
    layout.setValue(QStringLiteral("windowGeometry"), kLiveMainWindow);
    layout.setValue(QStringLiteral("isFullScreen"), false);
    layout.setValue(QStringLiteral("isCurWindow"), true);
    layout.setValue(QStringLiteral("isMainWindow"), true);
    layout.setValue(QStringLiteral("maxTabIndex"), 1);
    layout.beginWriteArray(QStringLiteral("view_status"), 2);
    for (int view = 0; view < 2; ++view) {
        const bool live = view == 1;
        layout.setArrayIndex(view);
        layout.setValue(QStringLiteral("isCurView"), live);
        layout.setValue(QStringLiteral("viewType"), view);
        layout.setValue(QStringLiteral("order"), view);
        writeTiles(layout, live ? channels : QList<qint64>());
        layout.beginWriteArray(QStringLiteral("Emap_status"), 0);
        layout.endArray();
    }
    layout.endArray();
    layout.endArray();
}

// The page kinds of the main window's tabs as the layout file holds them.
QList<int> savedViewTypes(const QString& path)
{
    QSettings layout(path, QSettings::IniFormat);
    QList<int> kinds;
    const int windows = layout.beginReadArray(QStringLiteral("window_status"));
    for (int window = 0; window < windows; ++window) {
        layout.setArrayIndex(window);
        if (!layout.value(QStringLiteral("isMainWindow")).toBool())
            continue;
        const int views = layout.beginReadArray(QStringLiteral("view_status"));
        for (int view = 0; view < views; ++view) {
            layout.setArrayIndex(view);
            kinds.append(layout.value(QStringLiteral("viewType")).toInt());
        }
        layout.endArray();
    }
    layout.endArray();
    return kinds;
}

int darkPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    }
    return count;
}

// Waits for a visible window with this title; its id, or empty.
QString waitForNamed(const QString& title, int timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < patience(timeout)) {
        const QStringList found = windowsNamed(title);
        if (found.size() == 1)
            return found.first();
        QTest::qWait(100);
    }
    return QString();
}

// Waits, bounded, until a part of a window holds text or lines: it has been painted.
bool waitForDrawn(const QString& window, const QRect& part, int timeout)
{
    return QTest::qWaitFor([&] { return darkPixels(windowPart(window, part)) > 0; }, patience(timeout));
}

bool waitForMarked(const QString& window, const QRect& part, int timeout)
{
    return QTest::qWaitFor([&] { return markedPixels(windowPart(window, part)) > 0; }, patience(timeout));
}

// The ids of the visible top-level windows.
QStringList visibleWindows()
{
    return output(xdotool(),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--maxdepth"),
            QStringLiteral("1"), QString() })
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Clicks `button` at a point of a window and waits, bounded, for a window that did not show
// before: the menu or the list the click opened. Its id, or empty.
QString clickForPopup(const QString& window, const QPoint& at, int button)
{
    const QStringList before = visibleWindows();
    if (QProcess::execute(xdotool(),
            { QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                QString::number(at.y()) })
            != 0
        || QProcess::execute(xdotool(), { QStringLiteral("click"), QString::number(button) }) != 0)
        return QString();
    QString popup;
    const bool opened = QTest::qWaitFor(
        [&] {
            for (const QString& shown : visibleWindows()) {
                if (!before.contains(shown))
                    popup = shown;
            }
            return !popup.isEmpty();
        },
        patience(10000));
    return opened ? popup : QString();
}

// Moves the pointer over a point of a window, clicks there and waits, bounded, until the part
// `watched` of the window no longer looks as it did with the pointer over the point.
bool clickAndWaitForChange(const QString& window, const QPoint& at, const QRect& watched, int timeout)
{
    if (QProcess::execute(xdotool(),
            { QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                QString::number(at.y()) })
        != 0)
        return false;
    // A button under the pointer may be drawn lit: the picture to compare with is the one that
    // holds still under the pointer.
    const QImage before = settledPart(window, watched);
    return !before.isNull()
        && QProcess::execute(xdotool(), { QStringLiteral("click"), QStringLiteral("1") }) == 0
        && waitForChange(window, watched, before, timeout);
}

// Opens a line of a tree by its arrow: waits until the line below shows what it held and the
// tree, which opens animated, has come to rest.
bool openTreeLine(const QString& window, const QPoint& arrow)
{
    const QRect lineBelow(0, arrow.y() + 9, 200, 18);
    const QImage closed = windowPart(window, lineBelow);
    return clickIn(window, arrow.x(), arrow.y()) && waitForChange(window, lineBelow, closed)
        && !settledPart(window, QRect(0, arrow.y() - 9, 250, 200)).isNull();
}

// A part of a window once it holds still: the same in two looks a fifth of a second apart;
// null when it kept changing.
QImage settledPart(const QString& window, const QRect& part, int timeout)
{
    QElapsedTimer timer;
    timer.start();
    QImage before = windowPart(window, part);
    while (timer.elapsed() < patience(timeout)) {
        QTest::qWait(200);
        const QImage now = windowPart(window, part);
        if (now == before)
            return now;
        before = now;
    }
    return QImage();
}

// Opens the list at a point of a window, moves its choice with `keys` and takes it with Return;
// true once the list closed again.
bool chooseInList(const QString& window, const QPoint& at, const QStringList& keys)
{
    const QString list = clickForPopup(window, at);
    if (list.isEmpty())
        return false;
    for (const QString& press : keys) {
        if (QProcess::execute(xdotool(), { QStringLiteral("key"), press }) != 0)
            return false;
    }
    return QProcess::execute(xdotool(), { QStringLiteral("key"), QStringLiteral("Return") }) == 0
        && QTest::qWaitFor([&] { return !visibleWindows().contains(list); }, patience(10000));
}

// The fleet file beside the program with every recorder raising a short motion alarm on its
// first channel every second, as the stand-in's schedules allow; empty when it is not there.
namespace {

// The fleet file beside the program with the recorders `alarming` picks raising a short motion
// alarm on their first channel every second, and the others none.
QByteArray fleetAlarmingWhere(const std::function<bool(const QJsonObject&)>& alarming)
{
    QFile file(programFolder() + QStringLiteral("/kvfleet.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonObject fleet = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray recorders = fleet.value(QStringLiteral("recorders")).toArray();
    for (qsizetype i = 0; i < recorders.size(); ++i) {
        QJsonObject recorder = recorders.at(i).toObject();
        QJsonArray schedules;
        if (alarming(recorder)) {
            schedules.append(
                QJsonObject { { QStringLiteral("message"), 191 }, { QStringLiteral("channel"), 0 },
                    { QStringLiteral("everySeconds"), 1 }, { QStringLiteral("lastsSeconds"), 0.5 } });
        }
        recorder.insert(QStringLiteral("schedules"), schedules);
        recorders[i] = recorder;
    }
    fleet.insert(QStringLiteral("recorders"), recorders);
    return QJsonDocument(fleet).toJson();
}

} // namespace

QByteArray alarmingFleet()
{
    return fleetAlarmingWhere([](const QJsonObject&) { return true; });
}

QByteArray alarmingFleet(const QString& address)
{
    return fleetAlarmingWhere([&address](const QJsonObject& recorder) {
        return recorder.value(QStringLiteral("address")).toString() == address;
    });
}

// The record the simulated recorder keeps for a parameter ("<id>/<item>"), from the data folder
// under HOME of the first recorder that stored one; empty when none was set.
QByteArray storedParameter(const QString& home, const QString& key)
{
    QDirIterator files(home, { QStringLiteral("parameters.json") }, QDir::Files | QDir::Hidden,
        QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject recorders = QJsonDocument::fromJson(file.readAll()).object();
        for (const QJsonValue& recorder : recorders) {
            const QString value = recorder.toObject().value(key).toString();
            if (!value.isEmpty())
                return QByteArray::fromBase64(value.toLatin1());
        }
    }
    return QByteArray();
}

qint32 recordWord(const QByteArray& record, int offset)
{
    qint32 value = 0;
    if (offset + 4 <= record.size())
        std::memcpy(&value, record.constData() + offset, 4);
    return value;
}

int markedPixels(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    int most = 0;
    for (int count : std::as_const(counts))
        most = qMax(most, count);
    return int(image.width() * image.height()) - most;
}

int colourCount(const QImage& image, int bound)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < bound; y += 2) {
        for (int x = 0; x < image.width() && colours.size() < bound; x += 2)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

ProgramLog::ProgramLog(QProcess& program)
    : m_program(program)
{
    m_connection = QObject::connect(&program, &QProcess::readyReadStandardError, [this] { readMore(); });
}

ProgramLog::~ProgramLog()
{
    QObject::disconnect(m_connection);
}

void ProgramLog::readMore() const
{
    const QByteArray more = m_program.readAllStandardError();
    if (more.isEmpty())
        return;
    m_text += more;
    std::fwrite(more.constData(), 1, size_t(more.size()), stderr);
    std::fflush(stderr);
}

QStringList ProgramLog::linesWith(const QString& text) const
{
    readMore();
    QStringList found;
    for (const QString& line : QString::fromLocal8Bit(m_text).split(QLatin1Char('\n'))) {
        if (line.contains(text))
            found.append(line);
    }
    return found;
}

QByteArray ProgramLog::text() const
{
    readMore();
    return m_text;
}

QStringList linesBelowWarning(const QByteArray& printed)
{
    static const QStringList kept { QStringLiteral("warning| "), QStringLiteral("critical| "),
        QStringLiteral("fatal| ") };
    static const QStringList below { QStringLiteral("debug| "), QStringLiteral("info| ") };
    QStringList found;
    // Whether the message the line belongs to is below a warning; a line before any message
    // was printed past the handler.
    bool belowWarning = true;
    for (const QString& line : QString::fromLocal8Bit(printed).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        const auto startsWithAny = [&line](const QStringList& marks) {
            return std::any_of(
                marks.begin(), marks.end(), [&line](const QString& mark) { return line.startsWith(mark); });
        };
        if (startsWithAny(kept))
            belowWarning = false;
        else if (startsWithAny(below))
            belowWarning = true;
        if (belowWarning)
            found.append(line);
    }
    return found;
}

bool ProgramLog::waitForLine(const QString& text, int timeout, int skip) const
{
    return QTest::qWaitFor([&] { return linesWith(text).size() > skip; }, patience(timeout));
}

int runOnOwnDisplay(int argc, char** argv, const std::function<int(int, char**)>& run)
{
    // Each suite has a temporary folder of its own (TMPDIR, set by the test's registration);
    // it may not be there yet in a fresh build tree.
    const QString temporary = qEnvironmentVariable("TMPDIR");
    if (!temporary.isEmpty())
        QDir().mkpath(temporary);
    s_displayName = startDisplay();
    if (!s_displayName.isEmpty()) {
        qputenv("DISPLAY", s_displayName);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        result = run(argc, argv);
    }
    if (s_display) {
        s_display->terminate();
        s_display->waitForFinished(5000);
        delete s_display;
        s_display = nullptr;
        s_displayPid = 0;
    }
    return result;
}

} // namespace e2e

using namespace e2e;

void E2EFixture::initTestCase()
{
    if (s_displayName.isEmpty())
        QSKIP("no virtual X display (Xvfb) available");
    QVERIFY(QFileInfo::exists(QStringLiteral(KV_PROGRAM)));
}

void E2EFixture::init()
{
    // Every case is a new user: no settings, no database, no data folders. A short name: the
    // program's local socket lies below it, and such a path may not be long.
    m_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/home-XXXXXX"));
    QVERIFY(m_home->isValid());
}

void E2EFixture::cleanup()
{
    if (m_caseProgram)
        stopProgram(*m_caseProgram);
    m_caseProgram.reset();
}

QProcess& E2EFixture::caseProgram()
{
    if (!m_caseProgram)
        m_caseProgram = std::make_unique<QProcess>();
    return *m_caseProgram;
}

QProcessEnvironment E2EFixture::userEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // As a user starts it: without the test run's logging rules.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.insert(QStringLiteral("HOME"), m_home->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral(".local/share")));
    const QString runtime = m_home->filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

void E2EFixture::startProgram(QProcess& program, const QString& executable,
    QProcess::ProcessChannelMode channels, const QString& loggingRules, bool markMessages)
{
    QProcessEnvironment env = userEnvironment();
    if (!loggingRules.isEmpty())
        env.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
    if (markMessages)
        env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QString::fromLatin1(kMarkedMessages));
    else
        env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(s_displayName));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(channels);
    program.start(executable, {});
    QVERIFY(program.waitForStarted(patience(10000)));
}

QImage E2EFixture::waitForWindow(QProcess& program, const QSize& atLeast)
{
    QElapsedTimer timer;
    timer.start();
    QImage screen;
    while (timer.elapsed() < patience(30000) && program.state() == QProcess::Running) {
        QTest::qWait(200);
        screen
            = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        const QRect area = paintedArea(screen);
        if (area.width() >= atLeast.width() && area.height() >= atLeast.height())
            return screen;
    }
    return QImage();
}

void E2EFixture::stopProgram(QProcess& program)
{
    if (program.state() == QProcess::NotRunning)
        return;
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

void E2EFixture::saveScreenshot(const QImage& image, const QString& name)
{
    // A run writes only inside its own folders: pictures are kept only where somebody asked.
    const QString folder = qEnvironmentVariable("KV_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(QDir(folder).absoluteFilePath(name));
}

bool E2EFixture::send(const QStringList& arguments) const
{
    return QProcess::execute(xdotool(), arguments) == 0;
}

bool E2EFixture::typeText(const QString& text) const
{
    return send({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text });
}

bool E2EFixture::replaceText(const QString& window, const QPoint& field, const QString& text)
{
    const QRect line(field.x() - 80, field.y() - 8, 160, 16);
    if (!clickIn(window, field.x(), field.y()) || !key(QStringLiteral("ctrl+a")))
        return false;
    const QImage selected = windowPart(window, line);
    return typeText(text) && waitForChange(window, line, selected);
}

bool E2EFixture::key(const QString& keys) const
{
    return send({ QStringLiteral("key"), keys });
}

QString E2EFixture::settingsPath() const
{
    return m_home->filePath(QStringLiteral(".config/kelvomar/Orvik/orvik.ini"));
}

QString E2EFixture::layoutPath() const
{
    return m_home->filePath(QStringLiteral(".config/kelvomar/Orvik/statusConfig.ini"));
}

QString E2EFixture::databasePath() const
{
    return m_home->filePath(QStringLiteral(".config/kelvomar/Orvik/orvik.db"));
}

void E2EFixture::registerSuperUser(QProcess& program)
{
    QVERIFY2(!waitForWindow(program, QSize(120, 80)).isNull(), "the first super-user dialog did not appear");
    // The name field has the focus; register "boss" with a password typed twice.
    QVERIFY(send(
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("boss") }));
    QVERIFY(send({ QStringLiteral("key"), QStringLiteral("Tab") }));
    QVERIFY(send({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
        QStringLiteral("secret1") }));
    QVERIFY(send({ QStringLiteral("key"), QStringLiteral("Tab") }));
    QVERIFY(send({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
        QStringLiteral("secret1") }));
    QVERIFY(send({ QStringLiteral("key"), QStringLiteral("Return") }));
}

void E2EFixture::prepareUserFiles()
{
    // What the program's first start lays out: the settings file and the owner-only database
    // from the factory files.
    QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).absolutePath()));
    QVERIFY(QFile::copy(programFolder() + QStringLiteral("/default.ini"), settingsPath()));
    QFile::setPermissions(settingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(QFile::copy(programFolder() + QStringLiteral("/default.db"), databasePath()));
    QFile::setPermissions(databasePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void E2EFixture::seedAutoLoginSuperUser()
{
    if (!QFileInfo::exists(databasePath()))
        prepareUserFiles();
    // A registered super user whose name is stored for the automatic login.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
        db.setDatabaseName(databasePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(
            query.prepare(QStringLiteral("INSERT INTO TUser(Name, Password, Type, ParentUserID, LoginTimes) "
                                         "VALUES(?, ?, 0, -1, 3)")));
        query.addBindValue(QStringLiteral("admin"));
        query.addBindValue(QStringLiteral("not-a-usable-hash"));
        QVERIFY(query.exec());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("gen/autologin"), true);
    settings.setValue(QStringLiteral("autoLogin/username"), QStringLiteral("admin"));
}

QStringList E2EFixture::superUsers() const
{
    return rows(QStringLiteral("SELECT Name FROM TUser WHERE Type = 0 ORDER BY ID"));
}

QStringList E2EFixture::rows(const QString& statement) const
{
    QStringList result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        db.setDatabaseName(databasePath());
        if (db.open()) {
            QSqlQuery query(statement, db);
            while (query.next()) {
                QStringList columns;
                for (int column = 0; column < query.record().count(); ++column)
                    columns << query.value(column).toString();
                result << columns.join(QLatin1Char('|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
    return result;
}
int E2EFixture::systemLogRows() const
{
    return rows(QStringLiteral("SELECT count(*) FROM TSystemLog")).value(0, QStringLiteral("-1")).toInt();
}

bool E2EFixture::runDemoTool()
{
    QProcess tool;
    tool.setProcessEnvironment(userEnvironment());
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(KV_DEMO_TOOL), { QStringLiteral(KV_PROGRAM) });
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QString E2EFixture::showMainWindow(QProcess& program)
{
    if (waitForWindow(program, QSize(900, 650)).isNull())
        return QString();
    const QString mainWindow = waitForNamed(QStringLiteral("Orvik"));
    if (mainWindow.isEmpty()
        || !send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }))
        return QString();
    return mainWindow;
}

bool E2EFixture::seedFrontShopOnDevicePage()
{
    return seedRecorderOnDevicePage(0, QStringLiteral("shop1234"));
}

bool E2EFixture::seedRecorderOnDevicePage(int index, const QString& password)
{
    const QList<FleetRecorder> fleet = fleetRecorders();
    if (index < 0 || index >= fleet.size())
        return false;
    seedAutoLoginSuperUser();
    const bool stored
        = storeRecorder(databasePath(), fleet.at(index), QStringLiteral("front shop"), password);
    writeLayout(layoutPath(), kDeviceView);
    return stored;
}

bool E2EFixture::selectFrontShop(const QString& mainWindow)
{
    // Selecting a row enables Remote configuration only for a recorder already logged in, so the
    // row is clicked once its state icon shows the green light of a login.
    const auto loggedIn = [&] {
        const QImage state = windowPart(mainWindow, kFirstDeviceState);
        for (int y = 0; y < state.height(); ++y) {
            for (int x = 0; x < state.width(); ++x) {
                const QColor pixel = state.pixelColor(x, y);
                if (pixel.green() > pixel.red() + 60 && pixel.green() > pixel.blue() + 40)
                    return true;
            }
        }
        return false;
    };
    const auto failed = [&](const char* step) {
        qWarning("%s", step);
        saveScreenshot(screenNow(), QStringLiteral("front-shop-not-selected.png"));
        return false;
    };
    if (!waitForDrawn(mainWindow, kDeviceRows))
        return failed("the device page shows no recorder");
    if (!QTest::qWaitFor(loggedIn, patience(20000)))
        return failed("the recorder's state icon never showed a login");
    const QImage remoteDisabled = windowPart(mainWindow, kRemoteButtonArea);
    if (!clickIn(mainWindow, 150, 146)
        || !waitForChange(mainWindow, kRemoteButtonArea, remoteDisabled, 20000))
        return failed("selecting the recorder did not enable Remote configuration");
    return true;
}

QString E2EFixture::startOnFrontShop(QProcess& program, const QString& executable)
{
    startProgram(program, executable);
    if (QTest::currentTestFailed())
        return QString();
    return reachFrontShop(program);
}

QString E2EFixture::startOnFrontShop()
{
    return startOnFrontShop(caseProgram());
}

QString E2EFixture::reachFrontShop(QProcess& program)
{
    const QString mainWindow = showMainWindow(program);
    if (mainWindow.isEmpty() || !selectFrontShop(mainWindow))
        return QString();
    return mainWindow;
}

QString E2EFixture::openRemoteConfiguration(const QString& mainWindow)
{
    if (!clickIn(mainWindow, kRemoteButtonArea.center().x(), kRemoteButtonArea.center().y()))
        return QString();
    return waitForConfigurationDialog();
}

QString E2EFixture::waitForConfigurationDialog()
{
    const QString dialog = waitForNamed(englishText(608));
    // The dialog loads its opening page before it shows; the status line says how that went.
    if (dialog.isEmpty() || !waitForDrawn(dialog, kNavigationList) || !waitForDrawn(dialog, kStatusLine))
        return QString();
    return dialog;
}

bool E2EFixture::openConfigurationCategory(const QString& dialog, const QPoint& category)
{
    return clickAndWaitForChange(dialog, category, kNavigationList);
}

bool E2EFixture::openConfigurationPage(const QString& dialog, const QList<QPoint>& path)
{
    if (path.isEmpty())
        return false;
    for (int step = 0; step + 1 < path.size(); ++step) {
        if (!openConfigurationCategory(dialog, path.at(step)))
            return false;
    }
    // A page loads as it is shown, and the status line names it with the outcome.
    const QImage status = windowPart(dialog, kStatusLine);
    return clickIn(dialog, path.last().x(), path.last().y()) && waitForChange(dialog, kStatusLine, status);
}

QString E2EFixture::openRemoteConfigurationPage(const QString& mainWindow, const QList<QPoint>& path)
{
    const QString dialog = openRemoteConfiguration(mainWindow);
    if (dialog.isEmpty() || !openConfigurationPage(dialog, path))
        return QString();
    return dialog;
}

QImage E2EFixture::applyWith(const QString& dialog, const QPoint& button)
{
    // The dialog says "sent, wait" at once and "done" after its confirmation interval (2 s).
    const QImage before = windowPart(dialog, kStatusLine);
    if (!clickIn(dialog, button.x(), button.y()) || !waitForChange(dialog, kStatusLine, before, 10000))
        return QImage();
    return windowPart(dialog, kStatusLine);
}

bool E2EFixture::waitForApplyConfirmed(const QString& dialog, const QImage& sent)
{
    return !sent.isNull() && waitForChange(dialog, kStatusLine, sent, 15000);
}

QString E2EFixture::applyUntilKept(
    const QString& dialog, const QPoint& button, const std::function<bool()>& kept)
{
    const QImage sent = applyWith(dialog, button);
    if (sent.isNull())
        return QStringLiteral("the apply was not sent");
    if (!QTest::qWaitFor(kept, patience(10000)))
        return QStringLiteral("the recorder did not keep what was applied");
    if (!waitForApplyConfirmed(dialog, sent))
        return QStringLiteral("the apply was not confirmed");
    return QString();
}

QByteArray E2EFixture::storedRecord(const QString& key) const
{
    return storedParameter(m_home->path(), key);
}

bool E2EFixture::recordKept(const QString& key, int size) const
{
    return storedRecord(key).size() == size;
}

bool E2EFixture::closeConfiguration(const QString& dialog)
{
    return closeWithEscape(dialog, englishText(608));
}

bool E2EFixture::openAlarmListsWithRows(const QString& mainWindow)
{
    const QString geometry = output(xdotool(), { QStringLiteral("getwindowgeometry"), mainWindow })
                                 .section(QStringLiteral("Geometry: "), 1)
                                 .trimmed();
    const int width = geometry.section(QLatin1Char('x'), 0, 0).toInt();
    const int height = geometry.section(QLatin1Char('x'), 1, 1).toInt();
    if (width <= 600 || height <= 400)
        return false;
    // The lists open above the bar: their first rows, below the tables' header and clear of the
    // scroll bars.
    const QRect rowsArea(10, height - 170, width - 50, 100);
    const QImage closed = windowPart(mainWindow, rowsArea);
    return clickIn(mainWindow, width - 18, height - 16) && waitForChange(mainWindow, rowsArea, closed)
        && QTest::qWaitFor(
            [&] { return markedPixels(windowPart(mainWindow, rowsArea)) > 400; }, patience(30000));
}

bool E2EFixture::closeFirmwareOffer(const QString& mainWindow)
{
    const QString title = englishText(1754);
    const QString offer = waitForNamed(title, 30000);
    return !offer.isEmpty() && closeWithEscape(offer, title, 5000)
        && send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow });
}

QString E2EFixture::takeFirstFoundRecorder(
    const QString& search, const QString& addTitle, const QString& shot)
{
    QElapsedTimer timer;
    timer.start();
    bool shotTaken = shot.isEmpty();
    // The list's first row, below the dialog's title bar, then Add Selected: the program takes the
    // two clicks in turn. While the search is still filling the list there is nothing to select
    // and no add dialog follows: both are given again.
    const auto addOpened = [&] { return !windowsNamed(addTitle).isEmpty(); };
    while (!addOpened() && timer.elapsed() < patience(30000)) {
        clickIn(search, 150, 71);
        if (!shotTaken) {
            saveScreenshot(screenNow(), shot);
            shotTaken = true;
        }
        clickIn(search, 591, 493);
        (void)QTest::qWaitFor(addOpened, patience(1000));
    }
    const QString add = waitForNamed(addTitle, 1000);
    if (add.isEmpty() || !send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), add }))
        return QString();
    return add;
}

bool E2EFixture::typeRecorderEntry(const QString& name, const QString& user, const QString& password)
{
    return typeText(name) && key(QStringLiteral("Tab")) && typeText(user) && key(QStringLiteral("Tab"))
        && typeText(password);
}

bool E2EFixture::closeWithEscape(const QString& window, const QString& title, int timeout)
{
    if (!send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window })
        || !key(QStringLiteral("Escape")))
        return false;
    return QTest::qWaitFor([&] { return windowsNamed(title).isEmpty(); }, patience(timeout));
}

bool E2EFixture::chooseFileIn(const QString& title, const QString& path)
{
    const QString chooser = waitForNamed(title);
    if (chooser.isEmpty() || !send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), chooser })
        || !waitForDrawn(chooser, QRect(0, 0, 400, 200)) || !typeText(path))
        return false;
    // When the field's completer has come up with the file, the first Return only closes its
    // list and the next one takes the file, as it does for a user.
    for (int press = 0; press < 3; ++press) {
        if (!key(QStringLiteral("Return")))
            return false;
        if (QTest::qWaitFor([&] { return windowsNamed(title).isEmpty(); }, patience(3000)))
            return true;
    }
    return false;
}

bool E2EFixture::dragIn(const QString& window, const QPoint& from, const QPoint& to, int steps, int pause)
{
    if (!send({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(from.x()),
            QString::number(from.y()) })
        || !send({ QStringLiteral("mousedown"), QStringLiteral("1") }))
        return false;
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        if (!send({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                QString::number(at.y()) }))
            return false;
        QTest::qWait(pause);
    }
    return send({ QStringLiteral("mouseup"), QStringLiteral("1") });
}

bool E2EFixture::seedAllDayRecording(
    const QString& name, int streamType, const QStringList& channels, const QString& saveRoot)
{
    rows(QStringLiteral("INSERT INTO TLocalRecordStrategy(Name, LocalRecordStreamType, SwitchFileTime)"
                        " VALUES('%1', %2, 30)")
             .arg(name)
             .arg(streamType));
    const QString strategyId = rows(QStringLiteral("SELECT ID FROM TLocalRecordStrategy")).value(0);
    if (strategyId.isEmpty())
        return false;
    rows(
        QStringLiteral("INSERT INTO TLocalRecordStrategyTime(weekDay, NomalRecord, MotionRecord, AlarmRecord,"
                       " StrategyID) VALUES(0, '281474976710655', '0', '0', %1)")
            .arg(strategyId.toLongLong()));
    for (const QString& channel : channels) {
        rows(QStringLiteral("INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID, IsChecked, IsStart)"
                            " VALUES(%1, %2, 1, 1)")
                 .arg(channel.toLongLong())
                 .arg(strategyId.toLongLong()));
    }
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("localRecord/saveRoots"), QStringList { saveRoot });
    return true;
}

QString E2EFixture::askToClose(const QString& mainWindow)
{
    const int width = windowWidth(mainWindow);
    if (width <= 100
        || !send({ QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow,
            QString::number(width - 12), QStringLiteral("14") })
        || !send({ QStringLiteral("click"), QStringLiteral("1") }))
        return QString();
    const QString questionTitle = englishText(1622);
    if (!QTest::qWaitFor([&] { return windowsNamed(questionTitle).size() == 1; }, patience(10000)))
        return QString();
    return windowsNamed(questionTitle).value(0);
}

void E2EFixture::closeWithYes(QProcess& program, const QString& window)
{
    const int width = windowWidth(window);
    QVERIFY(width > 100);
    QVERIFY(clickIn(window, width - 12, 14));
    const QString question = waitForNamed(englishText(1622));
    QVERIFY2(!question.isEmpty(), "the exit question did not appear");
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), question }));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(program.waitForFinished(patience(20000)), "the client did not end after yes");
    QCOMPARE(program.exitCode(), 0);
}

QString E2EFixture::writeAlarmingFleet()
{
    return writeAlarmingFleet(QString());
}

QString E2EFixture::writeAlarmingFleet(const QString& address)
{
    const QByteArray fleet = address.isEmpty() ? alarmingFleet() : alarmingFleet(address);
    if (fleet.isEmpty())
        return QString();
    const QString fleetPath = m_home->filePath(QStringLiteral("alarming-fleet.json"));
    QFile file(fleetPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(fleet) != fleet.size())
        return QString();
    return fleetPath;
}
