/*
 * Turns a signal into an event-loop call through a socket pair: the handler writes one byte, and a
 * notifier on the other end reads it and runs `close`.
 */
#include "program/CloseOnSignal.h"

#include <QObject>

#if defined(Q_OS_UNIX)
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalSockets[2] = {-1, -1};

// Runs in signal context, so it does nothing but write(), which is async-signal-safe.
extern "C" void ForwardSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[1], &byte, 1);
}

} // namespace

void CloseOnTerminationSignals(QObject* context, std::function<void()> close) {
    // One pair for the program; each window that comes later listens on it while it lives.
    if (signalSockets[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) return;
    auto* notifier = new QSocketNotifier(signalSockets[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [close = std::move(close)] {
        char byte;
        // Takes the byte out, as the notifier would fire again while it stays unread.
        [[maybe_unused]] const ssize_t got = ::read(signalSockets[0], &byte, 1);
        close();
    });
    struct sigaction action {};
    action.sa_handler = ForwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}
#else
void CloseOnTerminationSignals(QObject*, std::function<void()>) {}
#endif
