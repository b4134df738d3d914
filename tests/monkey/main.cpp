// pyrmeld-monkey [--seed S] [--steps N]: a seeded random user of the panel against two simulated
// heaters; exits 0 when every promise held, prints the seed and the last steps when one broke.
#include <QApplication>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#else
#include <execinfo.h>
#endif

#include "monkey/Monkey.h"

namespace {

// Counts the events being handled at once, so the monkey knows when it acts from the event loop
// itself rather than from inside a wait of the panel.
class CountingApplication : public QApplication {
public:
    using QApplication::QApplication;
    int Depth() const { return depth_; }
    bool notify(QObject* receiver, QEvent* event) override {
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        return handled;
    }

private:
    int depth_ = 0;
};

// Prepared before any crash can happen: a signal handler may only write.
char crashReport[8192];

extern "C" void ReportCrash(int signal) {
    const ssize_t written = ::write(STDERR_FILENO, crashReport, std::strlen(crashReport));
    (void)written;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void KeepCrashReportCurrent(const Monkey& running) {
    std::snprintf(crashReport, sizeof crashReport, "monkey: CRASHED at step %d (seed %u)\n%sreplay: pyrmeld-monkey --seed %u --steps %d\n",
                  running.StepNumber(), running.Seed(), running.Recent().c_str(), running.Seed(),
                  running.StepNumber());
}

// A run that stops stepping is as much a fault as a crash: the panel, or the monkey, waits for
// something that never comes, or goes round without getting on (a close tried again and again).
// No dialog is left open, and no wait lasts, this long.
constexpr auto StallLimit = std::chrono::seconds(120);
std::atomic<std::chrono::steady_clock::rep> lastProgress;

std::chrono::steady_clock::rep Now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

// Runs on the stalled thread, so the stack printed is where it waits.
extern "C" void PrintStack(int) {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_print_stack_trace();
#else
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
#endif
    std::_Exit(1);
}

void WatchForStalls(pthread_t eventLoop) {
    std::thread([eventLoop] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const auto quiet = std::chrono::steady_clock::duration(Now() - lastProgress.load());
            if (quiet < StallLimit) continue;
            std::fprintf(stderr, "monkey: STALLED, no step taken and no panel opened for %lld s\n%s",
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(quiet).count()),
                         crashReport);
            std::fprintf(stderr, "where the event loop's thread waits:\n");
            std::fflush(stderr);
            std::signal(SIGUSR1, PrintStack);
            pthread_kill(eventLoop, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::seconds(10));
            std::_Exit(1); // the stack could not be printed
        }
    }).detach();
}

int Usage() {
    std::fprintf(stderr, "usage: pyrmeld-monkey [--seed S] [--steps N]\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    std::uint32_t seed = std::random_device{}();
    int steps = 500;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage();
        char* end = nullptr;
        const unsigned long value = std::strtoul(argv[++i], &end, 10);
        if (*end != '\0') return Usage();
        if (option == "--seed") seed = static_cast<std::uint32_t>(value);
        else if (option == "--steps") steps = static_cast<int>(value);
        else return Usage();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Q_INIT_RESOURCE(resources);
    CountingApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pyrmeld"));
    // The monkey opens a new panel after each close, as a user starts the program again.
    QApplication::setQuitOnLastWindowClosed(false);

    Monkey monkey(seed, steps, [&application] { return application.Depth(); });
    monkey.Logged = [&monkey, step = -1, panels = -1]() mutable {
        KeepCrashReportCurrent(monkey);
        if (monkey.StepNumber() == step && monkey.PanelsOpened() == panels) return;
        step = monkey.StepNumber();
        panels = monkey.PanelsOpened();
        lastProgress.store(Now());
    };
    lastProgress.store(Now());
    WatchForStalls(pthread_self());
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(signal, ReportCrash);
    monkey.Start();
    return QApplication::exec();
}
