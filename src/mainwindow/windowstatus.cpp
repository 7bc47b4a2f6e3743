/*
 * Stores the open windows and their pages in an ini file as nested arrays and reads them back:
 * windows hold views, views hold main views and map ids, main views hold streams. The writers and
 * the readers mirror each other key by key, so a key changed on one side has to change on the
 * other. Reading goes through one reader object whose element budget is shared by the nesting
 * levels, while writing applies no limit. The overload that saves without a settings object fills
 * a sibling file and renames it over the old one once a sync has reported no error.
 */
#include "mainwindow/windowstatus.h"

#include "common/kvappinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>

#include <filesystem>
#include <system_error>

Q_LOGGING_CATEGORY(lcLayoutFile, "kv.mainwindow")

namespace {

// Holds no group or other bits, so on a Unix file system the file ends up readable and writable by
// its owner alone.
constexpr QFileDevice::Permissions kOwnerOnlyFile
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// These names are part of the file format. After a rename the old arrays are no longer found, and
// a layout saved before reads back as empty.
const QString kWindowArray = QStringLiteral("window_status");
const QString kViewArray = QStringLiteral("view_status");
const QString kMainViewArray = QStringLiteral("mainview_status");
const QString kStreamArray = QStringLiteral("stream_status");
const QString kEmapArray = QStringLiteral("Emap_status");

// Reads the nested arrays with every count bounded: by the array's own limit and by what is
// left of the file's element budget. Values are taken as they stand; judging an index is for
// whoever uses it.
class LayoutFileReader
{
public:
    // Keeps a reference, so the settings object must outlive the reader. The counters start with
    // the object and are not reset by read(), which makes one reader good for one pass.
    explicit LayoutFileReader(QSettings& file)
        : m_file(file)
    {
    }

    // Walks the file depth first. The settings object itself holds the current array and index, so
    // each nested reader has to end its own array before the loop above it moves on.
    QList<WindowStatus> read()
    {
        QList<WindowStatus> windows;
        const int count = beginArray(kWindowArray, LayoutFileLimits::windows);
        // The index is tested before the budget, so nothing is charged after the last element: an
        // array of two takes two from the budget, not three, and a file that fits exactly raises
        // no warning.
        for (int i = 0; i < count && takeElement(); ++i) {
            // The index starts at 0 here, while the settings class numbers the stored entries from
            // 1.
            m_file.setArrayIndex(i);
            WindowStatus window;
            // A missing or unreadable value converts to an empty rectangle, false or 0, so a
            // damaged entry still yields a window and does not stop the load.
            window.windowGeometry = m_file.value(QStringLiteral("windowGeometry")).toRect();
            window.isFullScreen = m_file.value(QStringLiteral("isFullScreen")).toBool();
            window.isCurWindow = m_file.value(QStringLiteral("isCurWindow")).toBool();
            window.isMainWindow = m_file.value(QStringLiteral("isMainWindow")).toBool();
            window.maxTabIndex = m_file.value(QStringLiteral("maxTabIndex")).toInt();
            // Has to run while the array index stands on this window, because the nested keys are
            // looked up below it.
            window.views = readViews();
            windows.append(window);
        }
        m_file.endArray();
        // Reported once after the whole pass, however many arrays were cut, so a badly damaged
        // file does not flood the log.
        if (m_countsCut > 0 || m_budgetSpent)
            qCWarning(lcLayoutFile) << "layout file" << m_file.fileName()
                                    << "claims more than it can hold:" << m_countsCut
                                    << "counts cut to their limits"
                                    << (m_budgetSpent ? "and elements past the whole file's limit left out"
                                                      : "");
        return windows;
    }

private:
    // Opens an array and returns how many elements to read. With a limit of 32, a claim of 5000
    // gives 32 and counts as cut, and a claim of -3 gives 0 and does not. The caller must call
    // endArray() even for 0, since the array has been entered by then.
    int beginArray(const QString& key, int limit)
    {
        const int claimed = m_file.beginReadArray(key);
        if (claimed > limit)
            ++m_countsCut;
        return qBound(0, claimed, limit);
    }

    // Charges one element of any level to the shared budget. 32 windows of 32 views each already
    // cost 32 + 1024 = 1056 of the 2048. Once it is spent, the loops of the outer levels stop at
    // their next element too, and what was read until then is kept.
    bool takeElement()
    {
        if (m_elementsLeft <= 0) {
            m_budgetSpent = true;
            return false;
        }
        --m_elementsLeft;
        return true;
    }

    // The main views and the map ids are sibling arrays inside one view element, so the first is
    // closed before the second is opened.
    QList<ViewStatus> readViews()
    {
        QList<ViewStatus> views;
        const int count = beginArray(kViewArray, LayoutFileLimits::viewsPerWindow);
        for (int i = 0; i < count && takeElement(); ++i) {
            m_file.setArrayIndex(i);
            ViewStatus view;
            view.isCurView = m_file.value(QStringLiteral("isCurView")).toBool();
            view.viewType = m_file.value(QStringLiteral("viewType")).toInt();
            view.order = m_file.value(QStringLiteral("order")).toInt();
            view.mainViews = readMainViews();
            view.emapIds = readEmapIds();
            views.append(view);
        }
        m_file.endArray();
        return views;
    }

    // A main view costs one element plus one for each of its streams, so a full one with 128
    // streams takes 129 from the budget.
    QList<MainViewStatus> readMainViews()
    {
        QList<MainViewStatus> mainViews;
        const int count = beginArray(kMainViewArray, LayoutFileLimits::mainViewsPerView);
        for (int i = 0; i < count && takeElement(); ++i) {
            m_file.setArrayIndex(i);
            MainViewStatus mainView;
            mainView.screenIndex = m_file.value(QStringLiteral("screenIndex")).toInt();
            mainView.screenBeginIndex = m_file.value(QStringLiteral("screenBeginIndex")).toInt();
            mainView.isScreenEnlarge = m_file.value(QStringLiteral("isScreenEnlarge")).toInt();
            mainView.autoSwitchInterval = m_file.value(QStringLiteral("autoSwitchInterval")).toInt();
            mainView.autoSwitchIndependent = m_file.value(QStringLiteral("autoSwitchIndependent")).toInt();
            mainView.autoSwitchIsOn = m_file.value(QStringLiteral("autoSwitchIsOn")).toInt();
            mainView.streams = readStreams();
            mainViews.append(mainView);
        }
        m_file.endArray();
        return mainViews;
    }

    // The innermost level. The channel id is read as a 64-bit number, where toInt() would lose the
    // larger ids.
    QList<StreamStatus> readStreams()
    {
        QList<StreamStatus> streams;
        const int count = beginArray(kStreamArray, LayoutFileLimits::streamsPerMainView);
        for (int i = 0; i < count && takeElement(); ++i) {
            m_file.setArrayIndex(i);
            StreamStatus stream;
            stream.groupChannelID = m_file.value(QStringLiteral("groupChannelID")).toLongLong();
            stream.videoIndex = m_file.value(QStringLiteral("videoIndex")).toInt();
            stream.isCurSelected = m_file.value(QStringLiteral("isCurSelected")).toInt();
            stream.isSoundOn = m_file.value(QStringLiteral("isSoundOn")).toInt();
            streams.append(stream);
        }
        m_file.endArray();
        return streams;
    }

    QList<int> readEmapIds()
    {
        QList<int> ids;
        const int count = beginArray(kEmapArray, LayoutFileLimits::emapIdsPerView);
        for (int i = 0; i < count && takeElement(); ++i) {
            m_file.setArrayIndex(i);
            // An id that is not a number names no map: the page comes back with its list.
            bool isNumber = false;
            // A missing key fails the conversion as well and gives -1. The entry is appended
            // rather than skipped, so the ids keep their positions in the list.
            const int id = m_file.value(QStringLiteral("emapIDIndex")).toInt(&isNumber);
            ids.append(isNumber ? id : -1);
        }
        m_file.endArray();
        return ids;
    }

    QSettings& m_file;
    // Counts down over the whole file and is not refilled between windows.
    int m_elementsLeft = LayoutFileLimits::elements;
    // Counts arrays whose claim was over the limit, not the elements lost with them.
    int m_countsCut = 0;
    // Set when an element was asked for with nothing left, not when the last one is taken.
    bool m_budgetSpent = false;
};

// Handing the size to beginWriteArray() records it even for an empty list, so the reader finds a
// count of 0.
void writeStreams(QSettings& file, const QList<StreamStatus>& streams)
{
    file.beginWriteArray(kStreamArray, int(streams.size()));
    for (int i = 0; i < streams.size(); ++i) {
        const StreamStatus& stream = streams.at(i);
        file.setArrayIndex(i);
        file.setValue(QStringLiteral("groupChannelID"), stream.groupChannelID);
        file.setValue(QStringLiteral("videoIndex"), stream.videoIndex);
        file.setValue(QStringLiteral("isCurSelected"), stream.isCurSelected);
        file.setValue(QStringLiteral("isSoundOn"), stream.isSoundOn);
    }
    file.endArray();
}

// The streams are written between setArrayIndex() and the next round, which places them below this
// main view.
void writeMainViews(QSettings& file, const QList<MainViewStatus>& mainViews)
{
    file.beginWriteArray(kMainViewArray, int(mainViews.size()));
    for (int i = 0; i < mainViews.size(); ++i) {
        const MainViewStatus& mainView = mainViews.at(i);
        file.setArrayIndex(i);
        file.setValue(QStringLiteral("screenIndex"), mainView.screenIndex);
        file.setValue(QStringLiteral("screenBeginIndex"), mainView.screenBeginIndex);
        file.setValue(QStringLiteral("isScreenEnlarge"), mainView.isScreenEnlarge);
        file.setValue(QStringLiteral("autoSwitchInterval"), mainView.autoSwitchInterval);
        file.setValue(QStringLiteral("autoSwitchIndependent"), mainView.autoSwitchIndependent);
        file.setValue(QStringLiteral("autoSwitchIsOn"), mainView.autoSwitchIsOn);
        writeStreams(file, mainView.streams);
    }
    file.endArray();
}

void writeEmapIds(QSettings& file, const QList<int>& ids)
{
    file.beginWriteArray(kEmapArray, int(ids.size()));
    for (int i = 0; i < ids.size(); ++i) {
        file.setArrayIndex(i);
        file.setValue(QStringLiteral("emapIDIndex"), ids.at(i));
    }
    file.endArray();
}

// Writes the two nested arrays of a view one after the other, under the names that readViews()
// opens.
void writeViews(QSettings& file, const QList<ViewStatus>& views)
{
    file.beginWriteArray(kViewArray, int(views.size()));
    for (int i = 0; i < views.size(); ++i) {
        const ViewStatus& view = views.at(i);
        file.setArrayIndex(i);
        file.setValue(QStringLiteral("isCurView"), view.isCurView);
        file.setValue(QStringLiteral("viewType"), view.viewType);
        file.setValue(QStringLiteral("order"), view.order);
        writeMainViews(file, view.mainViews);
        writeEmapIds(file, view.emapIds);
    }
    file.endArray();
}

} // namespace

// Empty unless something installs a function; the save tests it before the call, because calling
// an empty std::function throws.
std::function<void(const QString&, const QString&)> LayoutFileSave::s_beforeReplace;

void saveLayoutFile(QSettings& file, const QList<WindowStatus>& windows)
{
    // Without this, entries of a longer earlier layout would stay behind: after three windows and
    // then one, the keys of the second and third would still be in the file.
    file.clear();
    file.sync();
    file.beginWriteArray(kWindowArray, int(windows.size()));
    for (int i = 0; i < windows.size(); ++i) {
        const WindowStatus& window = windows.at(i);
        file.setArrayIndex(i);
        file.setValue(QStringLiteral("windowGeometry"), window.windowGeometry);
        file.setValue(QStringLiteral("isFullScreen"), window.isFullScreen);
        file.setValue(QStringLiteral("isCurWindow"), window.isCurWindow);
        file.setValue(QStringLiteral("isMainWindow"), window.isMainWindow);
        file.setValue(QStringLiteral("maxTabIndex"), window.maxTabIndex);
        writeViews(file, window.views);
    }
    // Nothing is flushed after this. A caller that must know whether the layout reached the disk
    // calls sync() and looks at status(), as the overload below does.
    file.endArray();
}

QList<WindowStatus> loadLayoutFile(QSettings& file)
{
    return LayoutFileReader(file).read();
}

// Failures are only logged, since there is no return value. On each of the failure paths the
// unfinished file is removed and the previous layout stays as it was.
void saveLayoutFile(const QList<WindowStatus>& windows)
{
    // The new layout is completed in a file of its own beside the old one and then put in its
    // place in one step: a client that dies while saving leaves the previous layout whole.
    QString path;
    {
        // Opened only to learn where the settings class puts the file; the inner scope closes it
        // again before anything is written.
        const QSettings target(QSettings::IniFormat, QSettings::UserScope, KVAppInfo::companyName(),
            KVAppInfo::statusConfigName());
        path = target.fileName();
    }
    // Beside the target and therefore on the same file system, which a rename in one step needs.
    const QString newPath = path + QStringLiteral(".saving");
    // Clears what a save that broke off may have left, so its content and its rights are not
    // carried over.
    QFile::remove(newPath);
    // On a first save the folder may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // Made the owner's before anything is in it; the settings class keeps a file's rights.
        QFile blank(newPath);
        if (blank.open(QIODevice::WriteOnly))
            blank.setPermissions(kOwnerOnlyFile);
    }
    {
        // The scope ends before the rename, so the settings object cannot write to the path again
        // after the file has moved.
        QSettings file(newPath, QSettings::IniFormat);
        saveLayoutFile(file, windows);
        // Values may still be in memory until here; the status tells about the write only after
        // the sync.
        file.sync();
        if (file.status() != QSettings::NoError) {
            qCWarning(lcLayoutFile) << "layout not saved: could not write" << newPath;
            QFile::remove(newPath);
            return;
        }
    }
    // Where the user's windows stood is nobody else's business.
    QFile::setPermissions(newPath, kOwnerOnlyFile);
    if (LayoutFileSave::s_beforeReplace)
        LayoutFileSave::s_beforeReplace(newPath, path);
    // With an error code the rename reports a failure instead of throwing, which leaves room to
    // log it and tidy up.
    std::error_code error;
    // encodeName() turns the path into the 8-bit form the local file system uses, so names outside
    // ASCII survive the step from Qt to the standard library.
    std::filesystem::rename(
        QFile::encodeName(newPath).toStdString(), QFile::encodeName(path).toStdString(), error);
    if (error) {
        qCWarning(lcLayoutFile) << "layout not saved: could not replace" << path << error.message().c_str();
        QFile::remove(newPath);
    }
}

// Looks only at the finished file. A leftover ".saving" file is not read here; the next save
// removes it.
QList<WindowStatus> loadLayoutFile()
{
    QSettings file(
        QSettings::IniFormat, QSettings::UserScope, KVAppInfo::companyName(), KVAppInfo::statusConfigName());
    return loadLayoutFile(file);
}
