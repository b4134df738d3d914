#include "link/PortAccess.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>

namespace fs = std::filesystem;

PortAccess AccessFromError(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return PortAccess::Denied;
    // EBUSY from another opener's TIOCEXCL, EWOULDBLOCK from its flock.
    case EBUSY:
    case EWOULDBLOCK: return PortAccess::Busy;
    // EIO is what a ttyS name without a UART behind it answers.
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
    case EIO: return PortAccess::Absent;
    default: return PortAccess::Failed;
    }
}

namespace {

// The pid a /proc entry is named after, or 0 for the entries that are no process.
int PidOf(const std::string& name) {
    int pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    return error == std::errc{} && end == name.data() + name.size() && pid > 0 ? pid : 0;
}

bool HasOpen(const fs::path& fdDir, const fs::path& device) {
    std::error_code error;
    for (fs::directory_iterator fd(fdDir, error), end; !error && fd != end; fd.increment(error)) {
        std::error_code unreadable;
        if (fs::read_symlink(fd->path(), unreadable) == device) return true;
    }
    return false;
}

} // namespace

std::vector<PortHolder> PortHolders(const std::string& path, const fs::path& procRoot) {
    std::error_code error;
    fs::path device = fs::canonical(path, error);
    if (error) device = path;
    std::vector<PortHolder> holders;
    for (fs::directory_iterator entry(procRoot, error), end; !error && entry != end; entry.increment(error)) {
        const int pid = PidOf(entry->path().filename().string());
        if (pid == 0 || pid == ::getpid() || !HasOpen(entry->path() / "fd", device)) continue;
        std::string command;
        if (std::ifstream comm(entry->path() / "comm"); !std::getline(comm, command)) continue;
        holders.push_back({pid, command});
    }
    std::ranges::sort(holders, {}, &PortHolder::pid);
    return holders;
}
