/*
 * Turns caught signals into bytes in a pipe and hands them out again as Qt signals from the event
 * loop. The pipe, the earlier signal actions and the last signal number are shared by the whole
 * process, because a signal handler gets no object. The constructor sets them up and the
 * destructor undoes that in reverse order. On Windows the members do nothing.
 */
#include "platform/endrequests.h"

#ifdef _WIN32

TEndRequests::TEndRequests(QObject* Parent) : QObject(Parent) {}
TEndRequests::~TEndRequests() = default;
void TEndRequests::Read() {}
bool TEndRequests::Asked() {
    return false;
}

#else

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Caught[] = {SIGTERM, SIGINT, SIGHUP};
int PipeEnds[2] = {-1, -1};
struct sigaction Before[3];
std::atomic<int> AskedBy{0}; // the last signal caught, 0 before any
static_assert(std::atomic<int>::is_always_lock_free, "set in a signal handler");

// Restores errno because write may change it just before the interrupted code reads its own.
void OnSignal(int Signal) {
    const int Saved = errno;
    AskedBy.store(Signal);
    const unsigned char Byte = static_cast<unsigned char>(Signal);
    [[maybe_unused]] const ssize_t Written = ::write(PipeEnds[1], &Byte, 1); // full: one is due
    errno = Saved;
}

} // namespace

TEndRequests::TEndRequests(QObject* Parent) : QObject(Parent) {
    // A second object finds the pipe in use and gets no notifier, so its destructor leaves the
    // first one's handlers alone.
    if (PipeEnds[0] >= 0 || ::pipe(PipeEnds) != 0)
        return;
    AskedBy.store(0);
    // Without O_NONBLOCK a full pipe would hang the handler, and Read would block once the pipe is
    // empty.
    for (const int End : PipeEnds) {
        ::fcntl(End, F_SETFD, FD_CLOEXEC);
        ::fcntl(End, F_SETFL, ::fcntl(End, F_GETFL) | O_NONBLOCK);
    }
    FNotifier = new QSocketNotifier(PipeEnds[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TEndRequests::Read);
    struct sigaction Action {};
    Action.sa_handler = OnSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART; // the program's own calls go on undisturbed
    for (int I = 0; I < 3; ++I)
        ::sigaction(Caught[I], &Action, &Before[I]);
}

TEndRequests::~TEndRequests() {
    if (!FNotifier)
        return;
    // Handlers go before the pipe, so none writes to a closed or reused descriptor.
    for (int I = 0; I < 3; ++I)
        ::sigaction(Caught[I], &Before[I], nullptr);
    AskedBy.store(0);
    delete FNotifier;
    for (int& End : PipeEnds) {
        ::close(End);
        End = -1;
    }
}

void TEndRequests::Read() {
    unsigned char Signals[16];
    ssize_t Got;
    // Empties the pipe: 20 waiting bytes come as 16, then 4.
    while ((Got = ::read(PipeEnds[0], Signals, sizeof Signals)) > 0)
        for (ssize_t I = 0; I < Got; ++I)
            emit Requested(Signals[I]);
}

bool TEndRequests::Asked() {
    return AskedBy.load() != 0;
}

#endif
