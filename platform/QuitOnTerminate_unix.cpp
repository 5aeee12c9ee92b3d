#include "QuitOnTerminate.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// A signal handler may do next to nothing; it writes a byte that the event loop
// then reads like any other input.
int s_signalPipe[2] = {-1, -1};

// SIGHUP comes when the terminal closes or the user logs out; it ends us as cleanly as
// the others, so a colour chosen in the dialog is still stored. SIGUSR1 and SIGUSR2 mean
// nothing to the program, and their default would kill it with the colour unsaved; they
// end it cleanly too. SIGQUIT keeps its default, the way to get a core dump.
constexpr int quittingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2};

// The signal that asked us to stop; 0 while none has.
volatile sig_atomic_t s_received = 0;

// How long a clean end may take once a signal came; 0 for as long as it takes.
timer_t s_patienceTimer;
volatile sig_atomic_t s_patienceMs = 0;

// The default action of the signal that came, for the whole process: the thread that runs
// this may not be the one a raise() would reach.
void endBySignal(int signal)
{
    ::signal(signal, SIG_DFL);
    ::kill(::getpid(), signal);
}

void onPatienceOver(int)
{
    endBySignal(s_received);
}

void onSignal(int signal)
{
    if (s_received == 0) {
        s_received = signal;
        if (s_patienceMs > 0) {
            itimerspec after = {};
            after.it_value.tv_sec = s_patienceMs / 1000;
            after.it_value.tv_nsec = long(s_patienceMs % 1000) * 1000000L;
            ::timer_settime(s_patienceTimer, 0, &after, nullptr);
        }
    }
    const char byte = 1;
    const ssize_t written = ::write(s_signalPipe[1], &byte, 1);
    static_cast<void>(written); // A full pipe already holds a quit request.
}

bool openSignalPipe()
{
    if (::pipe(s_signalPipe) != 0)
        return false;
    for (const int fd : s_signalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

void drainSignalPipe()
{
    char bytes[16];
    while (::read(s_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
}

} // namespace

QuitOnTerminate::QuitOnTerminate(QObject *parent)
    : QObject(parent)
{
    if (!openSignalPipe())
        return;
    m_notifier.reset(new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read));
    connect(m_notifier.data(), &QSocketNotifier::activated, this, [] {
        drainSignalPipe();
        QCoreApplication::quit();
    });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : quittingSignals)
        ::sigaction(signal, &action, nullptr);
    // A reader that went away (the other end of a pipe on stderr) must not kill the
    // program with the colour unsaved: the write fails instead, and nothing depends on it.
    ::signal(SIGPIPE, SIG_IGN);
    // The handlers come after the application has connected to the display, some 100 to
    // 300 ms after the start. A signal before then ends the process as by default, which
    // loses nothing: no window is up and no colour has been chosen yet.
}

bool QuitOnTerminate::received() const
{
    return s_received != 0;
}

void QuitOnTerminate::endAsSignalled() const
{
    const int signal = s_received;
    if (signal == 0)
        return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    endBySignal(signal);
}

void QuitOnTerminate::setPatience(int milliseconds)
{
    if (!m_notifier || s_patienceMs > 0)
        return;
    // SIGALRM, which nothing else of ours uses, ends the patience; the timer is armed from
    // the signal handler, where little else may be done.
    struct sigaction action = {};
    action.sa_handler = onPatienceOver;
    sigemptyset(&action.sa_mask);
    sigevent event = {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    if (::sigaction(SIGALRM, &action, nullptr) != 0 || ::timer_create(CLOCK_MONOTONIC, &event, &s_patienceTimer) != 0)
        return;
    s_patienceMs = milliseconds;
}

QuitOnTerminate::~QuitOnTerminate()
{
    if (!m_notifier)
        return;
    for (const int signal : quittingSignals)
        ::signal(signal, SIG_DFL);
    if (s_patienceMs > 0) {
        s_patienceMs = 0;
        ::timer_delete(s_patienceTimer);
    }
    // The notifier must stop watching before its descriptor closes.
    m_notifier.reset();
    for (int &fd : s_signalPipe) {
        ::close(fd);
        fd = -1;
    }
}
