// The controller's receiver: finds request frames in the byte stream as it arrives, in pieces or
// mixed with line noise.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "link/Frame.h"

class RequestReader {
public:
    // The valid requests these bytes completed, in order.
    std::vector<FrameContent> Feed(std::span<const std::uint8_t> bytes);

private:
    // A request ends with the only 0x0D it can contain, so only the five bytes before an end byte
    // can belong to a frame; anything older is noise and falls out.
    std::vector<std::uint8_t> recent_;
};
