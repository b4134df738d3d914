// Why a serial device is not offered, POSIX only: what the system said when it was tried, and who
// holds it, so the panel can tell the user instead of showing an empty port list.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

enum class PortAccess {
    Free,     // opened and locked exclusively, and let go again
    Denied,   // the user may not open it (not in the device's group)
    Busy,     // another program has it open exclusively
    Absent,   // no such device, or no hardware behind the name
    Failed,   // anything else
};

// What a failed open or exclusive lock of a serial device means, from its errno.
PortAccess AccessFromError(int error);

// Tries to open and lock the device exclusively, nothing configured, and lets go at once.
PortAccess ProbeAccess(const std::string& path);

struct PortHolder {
    int pid;
    std::string command; // /proc/PID/comm
};

// The other processes that have `path` (or what it links to) open, as far as `procRoot` lets
// this user see: a process whose descriptors may not be read is left out. Ordered by pid.
std::vector<PortHolder> PortHolders(const std::string& path,
                                    const std::filesystem::path& procRoot = "/proc");
