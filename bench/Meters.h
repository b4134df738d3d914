// Clocks and counters the benchmark reads: process CPU time, memory from /proc, percentiles.
#pragma once

#include <chrono>
#include <span>
#include <string_view>
#include <vector>

using BenchClock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;
using Hours = std::chrono::duration<double, std::ratio<3600>>;

// CPU time of the whole process (every thread, the simulated heaters' included) against wall time.
class CpuMeter {
public:
    CpuMeter();
    Millis Elapsed() const;
    double Percent() const;

private:
    BenchClock::time_point wallStart_;
    double cpuStart_;
};

// A field of /proc/self/status given in kB (VmRSS, VmHWM), in MB; negative when unreadable.
double StatusMegabytes(std::string_view field);

// Nearest-rank percentile, q in 0..1; 0 for no samples.
double Percentile(std::vector<double> samples, double q);

struct Point {
    double x;
    double y;
};

// Least-squares slope of y over x; 0 for fewer than two distinct x.
double Slope(std::span<const Point> points);
