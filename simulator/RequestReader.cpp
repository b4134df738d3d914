/*
 * Gathers bytes until an end byte, passes the window to CheckRequest and empties it; the window
 * persists between calls, so a request may arrive in pieces.
 */
#include "simulator/RequestReader.h"

std::vector<FrameContent> RequestReader::Feed(std::span<const std::uint8_t> bytes) {
    std::vector<FrameContent> requests;
    for (std::uint8_t byte : bytes) {
        recent_.push_back(byte);
        if (byte == FrameEnd) {
            if (auto request = CheckRequest(recent_)) requests.push_back(*request);
            recent_.clear();
        } else if (recent_.size() == Frame{}.size()) {
            recent_.erase(recent_.begin());
        }
    }
    return requests;
}
