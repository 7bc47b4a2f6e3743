/*
 * Turns stop signals into a normal end of the event loop. The handler's byte travels through a
 * socket pair to the notifier, and readSignal() then records the request and emits quitRequested,
 * which makes the application exit with 0. The pair is file-wide because a signal handler receives
 * no object pointer.
 */
#include "app/kvquitsignals.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <csignal>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcQuitSignals, "kv.app")

// A signal handler may do almost nothing: it writes the signal number into a socket pair,
// and the event loop picks it up on the GUI thread.
int s_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction s_previous[3];

} // namespace

KvQuitSignals::KvQuitSignals(QObject* parent)
    : QObject(parent)
{
    // On failure the descriptors stay -1 and no handler is installed; the destructor then has
    // nothing to undo.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0) {
        qCWarning(lcQuitSignals) << "quit signals not handled: no socket pair";
        return;
    }
    m_notifier = new QSocketNotifier(s_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &KvQuitSignals::readSignal);
    // exit() has no effect while no event loop runs; requested() covers that case.
    connect(this, &KvQuitSignals::quitRequested, qApp, [](int) { QCoreApplication::exit(0); });

    struct sigaction action{};
    action.sa_handler = &KvQuitSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &s_previous[i]);
}

KvQuitSignals::~KvQuitSignals()
{
    if (s_pipe[0] < 0)
        return;
    // The previous handlers return before the sockets close, so a late signal does not write to a
    // closed descriptor.
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &s_previous[i], nullptr);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

void KvQuitSignals::handle(int signalNumber)
{
    // One byte is enough: SIGTERM, for example, is 15.
    const char number = char(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[0], &number, 1);
}

void KvQuitSignals::readSignal()
{
    char number = 0;
    if (::read(s_pipe[1], &number, 1) == 1) {
        qCInfo(lcQuitSignals) << "asked to quit by signal" << int(number);
        m_requested = true;
        Q_EMIT quitRequested(int(number));
    }
}
