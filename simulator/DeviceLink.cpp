/*
 * Keeps a symbolic link in place for the object's lifetime; the destructor removes it only while
 * it still points at the same target.
 */
#include "simulator/DeviceLink.h"

#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

DeviceLink::DeviceLink(fs::path path, fs::path target)
    : path_(std::move(path)), target_(std::move(target)) {
    // Looks at the link itself, not its target, so a dangling link from an earlier run is
    // recognised and replaced.
    const auto status = fs::symlink_status(path_);
    if (fs::exists(status) && !fs::is_symlink(status))
        throw std::runtime_error(path_.string() + " exists and is not a symbolic link");
    std::error_code error;
    fs::remove(path_, error);
    fs::create_symlink(target_, path_, error);
    if (error) throw std::runtime_error("cannot link " + path_.string() + ": " + error.message());
}

DeviceLink::~DeviceLink() {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path_, error)) &&
        fs::read_symlink(path_, error) == target_)
        fs::remove(path_, error);
}
