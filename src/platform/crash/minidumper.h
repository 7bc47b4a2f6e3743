#pragma once

#include <QDateTime>
#include <QString>

#include <csignal>

// Turns a fatal signal anywhere in the process (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// into a crash report holding the signal and a stack trace, then ends the process with a
// non-zero status (128 + signal number). main makes it first, before the application object,
// and keeps it for the whole run; only one may exist.
//
// The report is "<base>_YYYY_MM_DD_hh_mm_ss.crash" (local time) in the folder
// home/<base>/crash, <base> being the executable's file name without its last suffix. The
// program folder is often read-only for the user, so the report goes beside the user's data
// instead. The folder must be the user's own and writable by nobody else; the report is always
// a new file (a name already taken, even by a link, gets a number appended), readable by the
// user alone.
//
// The handler runs on an alternate stack (a stack overflow of the GUI thread still gets its
// report; other threads crash on their own stacks) and uses only async-signal-safe calls;
// everything it needs, the time zone's offsets included, is prepared by the constructor.
class MiniDumper
{
public:
    explicit MiniDumper(bool promptFlag);
    ~MiniDumper();
    MiniDumper(const MiniDumper&) = delete;
    MiniDumper& operator=(const MiniDumper&) = delete;

    static MiniDumper* instance();

    QString reportFolder() const;
    QString applicationBaseName() const;

    // The report's file name for a crash at the given local time.
    static QString makeDumpFileName(const QString& baseName, const QDateTime& when);

private:
    static void signalHandler(int signalNumber, siginfo_t* info, void* context);
    void writeDump(int signalNumber, const siginfo_t* info);

    bool m_promptFlag;
    // False for a second dumper (a programming error): the first keeps the handlers.
    bool m_installed = false;
};
