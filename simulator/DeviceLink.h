// A symbolic link naming the device the heater serves, so the panel can be pointed at a fixed path.
#pragma once

#include <filesystem>

class DeviceLink {
public:
    // Replaces an older symbolic link at path, but never any other kind of file: throws
    // std::runtime_error instead.
    DeviceLink(std::filesystem::path path, std::filesystem::path target);
    // Removes the link, unless something else has been put there meanwhile.
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

private:
    std::filesystem::path path_;
    std::filesystem::path target_;
};
