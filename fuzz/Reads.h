// The input layout of the targets that take a byte stream as a series of reads: records of a
// header byte and a payload. A header below 0xF0 is a read of that many following bytes;
// 0xF0..0xFF is a read of (header - 0xEF) * 64 copies of the next byte, so that short inputs
// still reach the limits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class Reads {
public:
    static constexpr std::uint8_t FillerHeader = 0xF0;
    static constexpr std::size_t FillerUnit = 64;

    explicit Reads(std::span<const std::uint8_t> input) : rest_(input) {}

    bool Next(std::vector<std::uint8_t>& read) {
        if (rest_.empty()) return false;
        const std::uint8_t header = Take(1)[0];
        if (header >= FillerHeader) {
            const auto fill = Take(1);
            read.assign((header - FillerHeader + 1) * FillerUnit, fill.empty() ? 0 : fill[0]);
        } else {
            const auto bytes = Take(header);
            read.assign(bytes.begin(), bytes.end());
        }
        return true;
    }

private:
    std::span<const std::uint8_t> Take(std::size_t count) {
        const auto taken = rest_.first(std::min(count, rest_.size()));
        rest_ = rest_.subspan(taken.size());
        return taken;
    }

    std::span<const std::uint8_t> rest_;
};
