/*
 * Turns clocks, kernel counters and lists of samples into single figures. CpuMeter reads its wall
 * clock and its processor clock when constructed, so Elapsed and Percent cover the time since then
 * and can be asked repeatedly. The other functions keep no state; Percentile and Slope answer
 * empty input with 0.
 */
#include "bench/Meters.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include <time.h>

namespace {

double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

CpuMeter::CpuMeter() : wallStart_(BenchClock::now()), cpuStart_(ProcessCpuSeconds()) {}

Millis CpuMeter::Elapsed() const { return BenchClock::now() - wallStart_; }

double CpuMeter::Percent() const {
    const double wallSeconds = Elapsed().count() / 1000.0;
    return wallSeconds > 0 ? 100.0 * (ProcessCpuSeconds() - cpuStart_) / wallSeconds : 0;
}

double StatusMegabytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        // The length check makes the match exact: VmRSS fits only the word VmRSS with its colon.
        if (name.size() == field.size() + 1 && name.starts_with(field) && name.back() == ':') {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

double Percentile(std::vector<double> samples, double q) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // Thirty samples at q 0.5 give rank 15, index 14; the clamp below turns rank 0, from q 0, into
    // the first sample.
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

double Slope(std::span<const Point> points) {
    if (points.empty()) return 0;
    double meanX = 0;
    double meanY = 0;
    for (const Point& point : points) {
        meanX += point.x;
        meanY += point.y;
    }
    meanX /= static_cast<double>(points.size());
    meanY /= static_cast<double>(points.size());
    double covariance = 0;
    double variance = 0;
    for (const Point& point : points) {
        covariance += (point.x - meanX) * (point.y - meanY);
        variance += (point.x - meanX) * (point.x - meanX);
    }
    return variance > 0 ? covariance / variance : 0;
}
