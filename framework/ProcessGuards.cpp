// Core dumps off and quit signals into the event loop (see ProcessGuards.h).
#include "framework/ProcessGuards.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The handler only writes a byte to a pipe; the event loop reads it.
int quitSignalPipe[2] = {-1, -1};

// Runs inside a signal handler, so it only writes to the pipe and puts errno back for the code it
// interrupted.
extern "C" void OnQuitSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // The write end is nonblocking: when the pipe is full the byte is dropped, but a byte already
    // waiting still brings the quit.
    [[maybe_unused]] const ssize_t ignored = write(quitSignalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void DisableCoreDumps() {
    // Zero as both soft and hard limit means no core file, and the limit cannot be raised again.
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_CORE, &none) != 0) qWarning("Core dumps could not be turned off: %s", std::strerror(errno));
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        qWarning("The process could not be kept from being read by others: %s", std::strerror(errno));
}

void DeliverQuitSignals(QObject* owner, std::function<void()> quit) {
    // The pipe is made on the first call only; when it cannot be made, no handler is installed and
    // the signals keep their default action.
    if (quitSignalPipe[0] < 0 && pipe2(quitSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(quitSignalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, [quit = std::move(quit)] {
        char bytes[16];
        // Drains every waiting byte, so several signals before the loop runs give one call of
        // quit.
        while (read(quitSignalPipe[0], bytes, sizeof bytes) > 0) {}
        quit();
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that a signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}
