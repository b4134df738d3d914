// pyrmeld-heater: the simulated heater at the far end of a serial line, for trying the panel
// without the real controller.
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "simulator/DeviceLink.h"
#include "simulator/HeaterOptions.h"
#include "simulator/HeaterServer.h"
#include "simulator/PseudoTerminal.h"
#include "simulator/RawSerialLine.h"

namespace {

constexpr std::string_view Name = "pyrmeld-heater";

// Blocks until one of the signals in the set is pending. They must already be blocked, as main
// does, or their default action would end the process before any destructor runs. sigwait returns
// an error number on failure, hence the retry.
void WaitForEnd(const sigset_t& ending) {
    int signal = 0;
    while (::sigwait(&ending, &signal) != 0) {
    }
}

int ServeLink(const std::string& linkPath, HeaterServerOptions serverOptions,
              const sigset_t& ending) {
    auto line = std::make_unique<PseudoTerminal>();
    if (!line->IsOpen()) {
        std::cerr << Name << ": cannot open a pseudo-terminal: " << std::strerror(errno) << '\n';
        return 1;
    }
    // Taken while this function still owns the terminal; the server takes it over below.
    const std::string slave = line->SlavePath();
    // Made before the server and removed after it has stopped.
    const DeviceLink link(linkPath, slave);
    HeaterServer server(std::move(line), std::move(serverOptions));
    std::cout << Name << ": listening on " << slave << " (linked at " << linkPath << ")"
              << std::endl;
    // The server runs while this thread waits here; on return the locals are destroyed in reverse
    // order, the server before the link.
    WaitForEnd(ending);
    return 0;
}

int ServeDevice(const std::string& device, HeaterServerOptions serverOptions,
                const sigset_t& ending) {
    const int fd = OpenRawSerialLine(device);
    if (fd < 0) {
        std::cerr << Name << ": cannot open " << device << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    {
        // The inner scope destroys the server before the descriptor it was given is closed.
        HeaterServer server(fd, std::move(serverOptions));
        std::cout << Name << ": listening on " << device << std::endl;
        WaitForEnd(ending);
    }
    ::close(fd);
    return 0;
}

} // namespace

// Exit codes: 0 after help or a normal end by signal, 1 when the line or trace file cannot be
// opened or an exception arrives, 2 for bad arguments.
int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const ParsedOptions parsed = ParseOptions(arguments);
    if (!parsed.error.empty()) {
        std::cerr << Name << ": " << parsed.error << '\n' << Usage(Name);
        return 2;
    }
    const HeaterOptions& options = parsed.options;
    if (options.help) {
        std::cout << Usage(Name);
        return 0;
    }

    // Blocked before any thread exists, so all of them leave these to WaitForEnd.
    sigset_t ending;
    ::sigemptyset(&ending);
    ::sigaddset(&ending, SIGINT);
    ::sigaddset(&ending, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    HeaterServerOptions serverOptions{options.stateFile, options.faults, {}};
    // Declared here so that it outlives the server: the trace callback keeps a reference to it,
    // and the server lives only inside ServeDevice or ServeLink.
    std::ofstream trace;
    if (!options.traceFile.empty()) {
        trace.open(options.traceFile, std::ios::trunc);
        if (!trace) {
            std::cerr << Name << ": cannot write " << options.traceFile << '\n';
            return 1;
        }
        // std::endl flushes each line, so the trace is readable while the heater still runs.
        serverOptions.trace = [&trace](const std::string& line) { trace << line << std::endl; };
    }

    try {
        // An empty link path selects the real device. Only one branch runs, so the options are
        // moved from once.
        return options.link.empty() ? ServeDevice(options.device, std::move(serverOptions), ending)
                                    : ServeLink(options.link, std::move(serverOptions), ending);
    } catch (const std::exception& error) {
        std::cerr << Name << ": " << error.what() << '\n';
        return 1;
    }
}
