#include "platform/crash/minidumper.h"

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

MiniDumper* s_pMiniDumper = nullptr;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = int(sizeof(kSignals) / sizeof(kSignals[0]));
struct sigaction s_previous[kSignalCount];

// Prepared at construction: the handler may neither allocate nor call into Qt.
char s_dataFolder[PATH_MAX]; // home/<base>
char s_reportFolder[PATH_MAX]; // home/<base>/crash
char s_baseName[NAME_MAX + 1];
alignas(16) char s_alternateStack[128 * 1024];
std::atomic_flag s_writing = ATOMIC_FLAG_INIT;

// Small async-signal-safe writers.
struct Buffer
{
    char text[PATH_MAX + 256];
    size_t length = 0;

    void add(const char* s)
    {
        while (*s && length + 1 < sizeof(text))
            text[length++] = *s++;
        text[length] = '\0';
    }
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

void copyInto(char* target, size_t size, const QByteArray& value)
{
    const size_t n = qMin(size - 1, size_t(value.size()));
    std::memcpy(target, value.constData(), n);
    target[n] = '\0';
}

QByteArray executablePath()
{
    char path[PATH_MAX];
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
    if (base.lastIndexOf('.') > 0)
        base.truncate(base.lastIndexOf('.'));
    if (base.isEmpty())
        base = "crash";
    copyInto(s_baseName, sizeof(s_baseName), base);
    const QByteArray home = qgetenv("HOME");
    const QByteArray dataFolder = (home.isEmpty() ? QByteArray("/tmp") : home) + '/' + base;
    copyInto(s_dataFolder, sizeof(s_dataFolder), dataFolder);
    copyInto(s_reportFolder, sizeof(s_reportFolder), dataFolder + "/crash");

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
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &s_previous[i]);
}

MiniDumper::~MiniDumper()
{
    if (!m_installed)
        return;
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
    _exit(128 + signalNumber);
}

void MiniDumper::writeDump(int signalNumber, const siginfo_t* info)
{
    ::mkdir(s_dataFolder, 0700);
    ::mkdir(s_reportFolder, 0700);

    const time_t now = ::time(nullptr);
    struct tm local{};
    ::localtime_r(&now, &local);
    Buffer path;
    path.add(s_reportFolder);
    path.add("/");
    path.add(s_baseName);
    path.add("_");
    path.addNumber(unsigned(local.tm_year + 1900), 4);
    for (const int part : {local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec}) {
        path.add("_");
        path.addNumber(unsigned(part), 2);
    }
    path.add(".crash");

    Buffer message;
    const int fd = ::open(path.text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        message.add("Failed to create the crash report file '");
        message.add(path.text);
        message.add("' (error ");
        message.addNumber(unsigned(errno));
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
        writeAll(fd, head.text, head.length);
        void* frames[128];
        const int depth = backtrace(frames, 128);
        backtrace_symbols_fd(frames, depth, fd);
        ::fsync(fd);
        ::close(fd);
        message.add("Crash report written to '");
        message.add(path.text);
        message.add("'");
    }
    if (m_promptFlag) {
        Buffer framed;
        framed.add("-----------MiniDumper-----------\n");
        framed.add(message.text);
        framed.add("\n");
        writeAll(STDERR_FILENO, framed.text, framed.length);
    }
}
