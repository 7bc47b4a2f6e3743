/*
 * Catches fatal signals and writes a crash report from data laid out beforehand. The constructor
 * fills the static folder names, base name and UTC offsets, and installs the handlers last,
 * because the handler reads that data without any lock. On a signal, signalHandler lets one thread
 * through to writeDump, which builds the file name, opens the folder, creates the file in it and
 * writes the signal and stack trace. Text is put together in fixed-size Buffer objects on the
 * stack, which cut what does not fit.
 */
#include "platform/crash/minidumper.h"

#include <QDateTime>
#include <QTimeZone>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The static handler has no object of its own and reaches writeDump through this pointer.
MiniDumper* s_pMiniDumper = nullptr;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = int(sizeof(kSignals) / sizeof(kSignals[0]));
// Runs parallel to kSignals: entry i holds what the destructor puts back for kSignals[i].
struct sigaction s_previous[kSignalCount];

// Prepared at construction: the handler may neither allocate nor call into Qt.
char s_dataFolder[PATH_MAX]; // home/<base>
char s_reportFolder[PATH_MAX]; // home/<base>/crash
char s_baseName[NAME_MAX + 1];
// Must hold the Buffers of writeDump, each over 4 KB with Linux's PATH_MAX of 4096, besides its
// frame array and what backtrace() uses.
alignas(16) char s_alternateStack[128 * 1024];
std::atomic_flag s_writing = ATOMIC_FLAG_INIT;

// Local time without the time-zone database, which no signal handler may touch: the offset
// from UTC now and at the zone's next transitions, looked up at construction.
struct OffsetChange
{
    time_t from; // UTC seconds
    int offset; // seconds east of UTC
};
constexpr int kMaxOffsetChanges = 16;
OffsetChange s_offsets[kMaxOffsetChanges];
int s_offsetCount = 0;

// Relies on ascending start times, so the search stops at the first later entry. With 3600 from
// 1000, 7200 from 2000 and 3600 from 3000, the time 2500 gives 7200. Entry 0 also serves times
// before its own start, such as after the clock was set back.
int offsetAt(time_t utc)
{
    int offset = s_offsetCount > 0 ? s_offsets[0].offset : 0;
    for (int i = 1; i < s_offsetCount && s_offsets[i].from <= utc; ++i)
        offset = s_offsets[i].offset;
    return offset;
}

void prepareOffsets()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    s_offsetCount = 0;
    // Entry 0 is filled before the zone is examined, so a zone without transitions still yields
    // local time.
    s_offsets[s_offsetCount++] = {time_t(now.toSecsSinceEpoch()), QDateTime::currentDateTime().offsetFromUtc()};
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!zone.isValid() || !zone.hasTransitions())
        return;
    QDateTime after = now;
    while (s_offsetCount < kMaxOffsetChanges) {
        const QTimeZone::OffsetData next = zone.nextTransition(after);
        // A transition that does not advance would fill the table with repeats. When the table is
        // full, its last offset holds for all later times.
        if (!next.atUtc.isValid() || next.atUtc <= after)
            return;
        s_offsets[s_offsetCount++] = {time_t(next.atUtc.toSecsSinceEpoch()), next.offsetFromUtc};
        after = next.atUtc;
    }
}

struct CivilTime
{
    long long year;
    unsigned month, day, hour, minute, second;
};

// Calendar date and time of a count of seconds since 1970-01-01 (proleptic Gregorian),
// by arithmetic alone.
CivilTime civilTime(long long seconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division truncates toward zero, so -1 gives day 0 and rest -1; this turns it into day -1,
    // 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts days from 1 March of year 0, so that a leap day falls at the end of its year.
    days += 719468;
    // An era is 400 years or 146097 days; the subtraction makes negative days round down instead
    // of toward zero.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    // Takes out the leap days before dividing: day 1460, the first 29 February, gives 1459 / 365 =
    // 3 and stays in year 3.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0. Day 31 gives 157 / 153 = 1, April, and the next formula makes
    // it 31 - 31 + 1 = day 1.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    CivilTime t{};
    t.day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    t.month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February belong to the March-based year before. Second 0 gives era 4, year 369
    // and month 1, thus 1600 + 369 + 1 = 1970.
    t.year = (long long)yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0);
    t.hour = unsigned(rest / 3600);
    t.minute = unsigned(rest % 3600 / 60);
    t.second = unsigned(rest % 60);
    return t;
}

// Small async-signal-safe writers.
struct Buffer
{
    char text[PATH_MAX + 256];
    size_t length = 0;

    // Cuts silently when full but keeps room for the ending zero, so text stays a valid C string.
    void add(const char* s)
    {
        while (*s && length + 1 < sizeof(text))
            text[length++] = *s++;
        text[length] = '\0';
    }
    // Digits come out lowest first and are copied in reverse; 7 with width 2 gives "07", 255 in
    // base 16 gives "ff". The loop runs at least once, so 0 prints as "0".
    void addNumber(unsigned long long value, int width = 1, int base = 10)
    {
        char digits[32];
        int n = 0;
        do {
            const int d = int(value % unsigned(base));
            digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
            value /= unsigned(base);
        } while (value && n < 31);
        while (n < width && n < 31)
            digits[n++] = '0';
        while (n > 0 && length + 1 < sizeof(text))
            text[length++] = digits[--n];
        text[length] = '\0';
    }
};

// Continues after a short write and retries when a signal interrupts; on another error the rest is
// dropped.
void writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        length -= size_t(written);
    }
}

const char* signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (aborted)";
    default: return "unexpected signal";
    }
}

// The size must be at least 1, since size - 1 would wrap at 0. Longer values are cut.
void copyInto(char* target, size_t size, const QByteArray& value)
{
    const size_t n = qMin(size - 1, size_t(value.size()));
    std::memcpy(target, value.constData(), n);
    target[n] = '\0';
}

QByteArray executablePath()
{
    char path[PATH_MAX];
    // readlink() adds no ending zero, so the length it returns sets the end. On failure the empty
    // result makes the constructor fall back to "crash".
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? QByteArray(path, int(n)) : QByteArray();
}

} // namespace

MiniDumper::MiniDumper(bool promptFlag)
    : m_promptFlag(promptFlag)
{
    Q_ASSERT_X(!s_pMiniDumper, "MiniDumper", "!s_pMiniDumper");
    if (s_pMiniDumper)
        return;
    s_pMiniDumper = this;
    m_installed = true;

    QByteArray base = executablePath();
    base = base.mid(base.lastIndexOf('/') + 1);
    // Only a dot after the first character starts a suffix: "app.1.2" becomes "app.1", while
    // ".tool" stays whole.
    if (base.lastIndexOf('.') > 0)
        base.truncate(base.lastIndexOf('.'));
    if (base.isEmpty())
        base = "crash";
    copyInto(s_baseName, sizeof(s_baseName), base);
    const QByteArray home = qgetenv("HOME");
    const QByteArray dataFolder = (home.isEmpty() ? QByteArray("/tmp") : home) + '/' + base;
    copyInto(s_dataFolder, sizeof(s_dataFolder), dataFolder);
    copyInto(s_reportFolder, sizeof(s_reportFolder), dataFolder + "/crash");

    prepareOffsets();

    // The first backtrace() loads its unwinder, which allocates: do that now, not in the handler.
    void* frames[4];
    backtrace(frames, 4);

    stack_t stack{};
    stack.ss_sp = s_alternateStack;
    stack.ss_size = sizeof(s_alternateStack);
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = &MiniDumper::signalHandler;
    // SA_RESETHAND restores the default action on entry, so the same fault inside the handler ends
    // the process instead of entering it again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &s_previous[i]);
}

MiniDumper::~MiniDumper()
{
    if (!m_installed)
        return;
    // The old handlers return before the pointer is cleared, so a signal in between still finds
    // its dumper.
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &s_previous[i], nullptr);
    s_pMiniDumper = nullptr;
}

MiniDumper* MiniDumper::instance()
{
    return s_pMiniDumper;
}

QString MiniDumper::reportFolder() const
{
    return QString::fromLocal8Bit(s_reportFolder);
}

QString MiniDumper::applicationBaseName() const
{
    return QString::fromLocal8Bit(s_baseName);
}

// writeDump builds the same pattern without Qt, so change both together. Base "app" at 2024-03-05
// 07:08:09 gives "app_2024_03_05_07_08_09.crash".
QString MiniDumper::makeDumpFileName(const QString& baseName, const QDateTime& when)
{
    return baseName + when.toString(QStringLiteral("_yyyy_MM_dd_hh_mm_ss")) + QStringLiteral(".crash");
}

void MiniDumper::signalHandler(int signalNumber, siginfo_t* info, void* context)
{
    Q_UNUSED(context);
    // A second thread crashing meanwhile waits for the first to end the process.
    if (s_writing.test_and_set()) {
        for (;;)
            pause();
    }
    if (s_pMiniDumper)
        s_pMiniDumper->writeDump(signalNumber, info);
    // _exit() skips exit handlers and static destructors, which might touch broken state. SIGSEGV,
    // 11 on Linux, ends with 139.
    _exit(128 + signalNumber);
}

namespace {

// The report folder, made when missing, opened without following a link and accepted only
// when it is this user's and nobody else may write in it (a folder of ours that others could
// write to is closed first). -1 when there is no such folder.
int openReportFolder()
{
    ::mkdir(s_dataFolder, 0700);
    ::mkdir(s_reportFolder, 0700);
    const int folder = ::open(s_reportFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    // Asks the open descriptor, not the path, so the answer concerns the very folder the report
    // goes into. Mode 0755 passes as it is; 0775 has the group's write bit and is cut to 0700.
    struct stat status{};
    if (::fstat(folder, &status) != 0 || status.st_uid != ::getuid()
        || ((status.st_mode & 022) != 0 && ::fchmod(folder, 0700) != 0)) {
        ::close(folder);
        // Set after close(), which may change errno; a wrong owner sets none by itself, and
        // writeDump prints the value.
        errno = EPERM;
        return -1;
    }
    return folder;
}

// A new report file in the folder: never an existing file, never through a link. A name that
// is taken gets a number appended.
int createReport(int folder, Buffer& name)
{
    // Each attempt rewinds to this length, or suffixes would pile up. The name left in the buffer
    // is the one last tried, which writeDump shows in its message.
    const size_t stem = name.length;
    for (unsigned attempt = 1; attempt <= 9; ++attempt) {
        name.length = stem;
        name.text[stem] = '\0';
        if (attempt > 1) {
            name.add("_");
            name.addNumber(attempt);
        }
        name.add(".crash");
        const int fd = ::openat(folder, name.text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a taken name is worth another number; other errors would recur, so they go back at
        // once with errno intact.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

void MiniDumper::writeDump(int signalNumber, const siginfo_t* info)
{
    const time_t now = ::time(nullptr);
    // Adding the offset first lets the UTC arithmetic yield local fields: second 0 with offset
    // 3600 reads 01:00:00.
    const CivilTime local = civilTime((long long)now + offsetAt(now));
    Buffer name;
    name.add(s_baseName);
    name.add("_");
    name.addNumber((unsigned long long)local.year, 4);
    for (const unsigned part : {local.month, local.day, local.hour, local.minute, local.second}) {
        name.add("_");
        name.addNumber(part, 2);
    }

    const int folder = openReportFolder();
    int fd = -1;
    if (folder >= 0)
        fd = createReport(folder, name);
    else
        name.add(".crash");
    // Saved before close() and later calls can replace it.
    const int error = errno;
    if (folder >= 0)
        ::close(folder);
    // Serves the message only; the file itself was created relative to the folder's descriptor.
    Buffer path;
    path.add(s_reportFolder);
    path.add("/");
    path.add(name.text);

    Buffer message;
    if (fd < 0) {
        message.add("Failed to create the crash report file '");
        message.add(path.text);
        message.add("' (error ");
        message.addNumber(unsigned(error));
        message.add(")");
    } else {
        Buffer head;
        head.add(s_baseName);
        head.add(" crashed: signal ");
        head.addNumber(unsigned(signalNumber));
        head.add(" ");
        head.add(signalName(signalNumber));
        head.add("\nprocess ");
        head.addNumber(unsigned(::getpid()));
        if (info) {
            head.add(", fault address 0x");
            head.addNumber(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(info->si_addr)), 1, 16);
            head.add(", code ");
            head.addNumber(unsigned(info->si_code));
        }
        head.add("\n\nStack trace:\n");
        // Written before unwinding, so the signal is on record even if walking a damaged stack
        // fails.
        writeAll(fd, head.text, head.length);
        void* frames[128];
        const int depth = backtrace(frames, 128);
        // Writes straight to the descriptor, whereas backtrace_symbols() would allocate its
        // result.
        backtrace_symbols_fd(frames, depth, fd);
        ::fsync(fd);
        ::close(fd);
        message.add("Crash report written to '");
        message.add(path.text);
        message.add("'");
    }
    // The flag governs only this notice on stderr; the report is written either way.
    if (m_promptFlag) {
        Buffer framed;
        framed.add("-----------MiniDumper-----------\n");
        framed.add(message.text);
        framed.add("\n");
        writeAll(STDERR_FILENO, framed.text, framed.length);
    }
}
