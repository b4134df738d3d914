// A recording (--record) or a readings file exported from "Графика", read back for the chart.
// Any file may come in: what cannot be a row is skipped and counted, never trusted. No Qt, so
// the fuzzer and the benchmark take it as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "session/SessionFeed.h"

// What one line of the file knew at its time; the values it left empty are absent.
struct RecordedRow {
    WallClock::time_point at;
    std::optional<std::uint8_t> mode;
    std::optional<double> volts;
    std::optional<double> celsius;
};

struct Recording {
    // Both in time order, whatever order the lines came in.
    std::vector<RecordedRow> rows;
    std::vector<Marker> markers;
    std::size_t badLines = 0;
    // Numbered from 1, as an editor numbers them; only the first few.
    std::vector<std::size_t> firstBadLines;
    static constexpr std::size_t MostBadLinesNamed = 5;

    bool Empty() const { return rows.empty() && markers.empty(); }
};

Recording ReadRecording(std::string_view bytes);

// The time in a row's first column ("2026-12-17T05:31:00.123+02:00", or "Z" for UTC).
std::optional<WallClock::time_point> ParseIsoTime(std::string_view text);
