// Reads the input as a recording file and checks what the reader makes of it: every row and
// marker in time order with finite values, each bad line counted once and named in order. The
// seeds are recordings as the panel writes them, old and new, whole and damaged.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "control/RecordingCsv.h"
#include "fuzz/Check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Recording recording = ReadRecording(bytes);

    std::size_t lines = 0;
    for (char byte : bytes) lines += byte == '\n';
    if (!bytes.empty() && bytes.back() != '\n') ++lines;
    FUZZ_CHECK(recording.rows.size() + recording.badLines <= lines);
    FUZZ_CHECK(recording.markers.size() <= lines);
    FUZZ_CHECK(recording.firstBadLines.size() <= Recording::MostBadLinesNamed);
    FUZZ_CHECK(recording.firstBadLines.size() <= recording.badLines);
    FUZZ_CHECK(recording.badLines <= Recording::MostBadLinesNamed || recording.firstBadLines.size() == Recording::MostBadLinesNamed);
    for (std::size_t index = 0; index < recording.firstBadLines.size(); ++index) {
        FUZZ_CHECK(recording.firstBadLines[index] >= 1 && recording.firstBadLines[index] <= lines);
        if (index > 0) FUZZ_CHECK(recording.firstBadLines[index - 1] < recording.firstBadLines[index]);
    }
    for (std::size_t index = 0; index < recording.rows.size(); ++index) {
        const RecordedRow& row = recording.rows[index];
        FUZZ_CHECK(row.mode || row.volts || row.celsius);
        FUZZ_CHECK(!row.volts || std::isfinite(*row.volts));
        FUZZ_CHECK(!row.celsius || std::isfinite(*row.celsius));
        if (index > 0) FUZZ_CHECK(recording.rows[index - 1].at <= row.at);
    }
    for (std::size_t index = 1; index < recording.markers.size(); ++index)
        FUZZ_CHECK(recording.markers[index - 1].at <= recording.markers[index].at);
    return 0;
}
