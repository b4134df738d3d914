// Measures the real panel windows against simulated heaters on pseudo-terminals and prints one
// "name value unit" line per figure, then a summary against the targets in README.md.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <qcustomplot.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Meters.h"
#include "control/RecordingCsv.h"
#include "program/ProgramWindows.h"
#include "session/SessionHistory.h"
#include "simulator/DeviceLink.h"
#include "simulator/HeaterServer.h"
#include "simulator/Ser2net.h"
#include "trends/ExchangeMonitor.h"
#include "trends/RecordingWindow.h"
#include "trends/TrendsChart.h"
#include "trends/TrendsWindow.h"
#include "widgets/VisualStyle.h"

namespace {

using namespace std::chrono_literals;

// Amount of work per run. exchanges is the total for one mode or carrier, which some phases divide
// among their blocks or rounds; connects also sets the number of unplug cycles in
// MeasureReconnect; waitSpan bounds the waits for a silent or absent device.
struct Sizes {
    int exchanges;
    int connects;
    std::chrono::milliseconds waitSpan;
    std::chrono::milliseconds idleSpan;
};
constexpr Sizes FullSizes{2000, 5, 3s, 10s};
constexpr Sizes QuickSizes{200, 1, 1s, 2s};
constexpr int WarmUpExchanges = 50;
constexpr auto ReplyWaitLimit = 1s;
constexpr auto SpinAttempt = 300ms;
constexpr auto SoakSampleEvery = 30s;
constexpr auto SoakLineEvery = 5min;
constexpr std::size_t SoakSamplesPerLine = SoakLineEvery / SoakSampleEvery;
// The first paint and first-use caches come before it; growth is counted from its end.
constexpr auto SoakWarmUp = 5min;
constexpr std::size_t SoakWarmUpSamples = SoakWarmUp / SoakSampleEvery;

struct Target {
    const char* name;
    double low;
    double high;
};
// Both bounds are inclusive. A name here has to equal the one given to Report::Add, because
// Summarise pairs them by text; a target whose figure was not measured is left out of the count
// instead of being counted as missed.
constexpr Target Targets[] = {
    {"exchange_ms_median", 0, 0.15}, {"exchange_ms_p99", 0, 0.5},  {"connect_paced_ratio", 0, 1.03},
    {"wait_cpu_percent", 0, 0.5},    {"idle_cpu_percent", 0, 0.3}, {"rss_mb_peak", 0, 40},
    {"startup_ms", 0, 150},          {"reply_timeout_ms", 295, 305},
    {"exchange_monitored_ratio", 0, 1.10}, {"chart_redraw_ms", 0, 5}, {"rss_mb_chart_24h_above_peak", 0, 15},
    {"open_week_ms", 0, 1000}, {"chart_redraw_week_ms", 0, 5}, {"rss_mb_week", 0, 40},
    {"reconnect_ms_median", 0, 1000}, {"gone_cpu_percent", 0, 0.5},
};

template <typename... Args>
std::string Format(const char* format, Args... args) {
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

struct Figure {
    std::string name;
    double value;
};

class Report {
public:
    // Prints at once and also keeps the figure for Summarise. The flush lets a reader of a pipe
    // see each figure as it comes, and leaves the earlier ones in the output when a later phase
    // throws.
    void Add(const std::string& name, double value, const char* unit) {
        std::printf("%s %.3f %s\n", name.c_str(), value, unit);
        std::fflush(stdout);
        figures_.push_back({name, value});
    }

    void Summarise() const {
        int met = 0;
        int checked = 0;
        std::string missed;
        for (const Target& target : Targets)
            for (const Figure& figure : figures_) {
                if (figure.name != target.name) continue;
                ++checked;
                if (figure.value >= target.low && figure.value <= target.high)
                    ++met;
                else
                    missed += Format("\n  %s = %.3f (target %g..%g)", figure.name.c_str(),
                                     figure.value, target.low, target.high);
            }
        std::fflush(stderr);
        std::printf("\nSummary: %d of %d targets met.%s\n", met, checked,
                    missed.empty() ? "" : (" Missed:" + missed).c_str());
    }

private:
    std::vector<Figure> figures_;
};

// Receipt times of the requests a heater sees, taken on its thread.
class RequestClock {
public:
    void Mark() {
        std::lock_guard lock(mutex_);
        times_.push_back(BenchClock::now());
    }
    // Returns a copy, so the caller can walk the times without holding the lock while the heater
    // goes on adding. An index past the end is clamped and gives an empty list.
    std::vector<BenchClock::time_point> Since(std::size_t first) const {
        std::lock_guard lock(mutex_);
        return {times_.begin() + static_cast<std::ptrdiff_t>(std::min(first, times_.size())),
                times_.end()};
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return times_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<BenchClock::time_point> times_;
};

// Builds a heater on a pseudo-terminal of its own; the caller owns it and reaches it through
// SlavePath. A trace that captures by reference needs its target to outlive the heater.
std::unique_ptr<HeaterServer> MakeHeater(const FaultSettings& faults,
                                         std::function<void(const std::string&)> trace = {}) {
    auto line = std::make_unique<PseudoTerminal>();
    if (!line->IsOpen()) throw std::runtime_error("no pseudo-terminal for a simulated heater");
    return std::make_unique<HeaterServer>(std::move(line),
                                          HeaterServerOptions{.faults = faults, .trace = std::move(trace)});
}

void UsePort(TForm1& form, const HeaterServer& heater) {
    form.Port.ClosePort();
    if (!form.Port.OpenPort(heater.SlavePath())) throw std::runtime_error("cannot open " + heater.SlavePath());
}

void RunEventLoopFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    // A coarse Qt timer may be off by 5%, which is half a second on the 10 s idle span.
    QTimer::singleShot(span, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the panel's own timer handler directly, so the attempt has been made when this returns
// instead of coming at a later tick. Clearing the flag first means a true result was set during
// this attempt and is not left from an earlier one.
bool Connect(TForm1& form) {
    form.Connected = false;
    form.Timer1Timer();
    return form.Connected;
}

// Alternating blocks, so a change in the machine's load falls on both alike: nobody listening
// and the trends window closed, then the window open on its monitor page and recording.
void MeasureExchanges(const ProgramWindows& windows, const Sizes& sizes, Report& report) {
    TForm1& form = windows.Main();
    constexpr int Blocks = 8;
    std::vector<double> plain, monitored;
    int failures = 0, monitoredFailures = 0;
    for (int i = 0; i < WarmUpExchanges; ++i) form.Transact(Command::QueryMode, 0);
    // Sixteen blocks: even ones plain, odd ones monitored. With 2000 exchanges each block times
    // 250, so both modes end with 2000 samples; the quick run has 25 per block and 200 per mode.
    for (int block = 0; block < 2 * Blocks; ++block) {
        const bool monitoring = block % 2 == 1;
        if (monitoring) {
            form.Feed.Subscribe(&windows.History());
            windows.Trends().Present();
            windows.Trends().Pages->setCurrentWidget(windows.Trends().Monitor);
        } else {
            form.Feed.Unsubscribe(&windows.History());
            windows.Trends().hide();
        }
        // Lets the showing or hiding of the window and its painting run before the clock starts,
        // so that they are not charged to the first exchanges.
        RunEventLoopFor(50ms);
        auto& samples = monitoring ? monitored : plain;
        for (int i = 0; i < sizes.exchanges / Blocks; ++i) {
            const auto start = BenchClock::now();
            // Transact has to return 1 to count as a success. A failed exchange still adds its
            // time to the samples, so failures can show in the percentiles as well as in their own
            // count.
            if (form.Transact(Command::QueryMode, 0) != 1) ++(monitoring ? monitoredFailures : failures);
            samples.push_back(Millis(BenchClock::now() - start).count());
        }
    }
    // Block 15 was a monitored one, so only the window is put away here; the history stays
    // subscribed to the feed.
    windows.Trends().hide();
    report.Add("exchange_ms_median", Percentile(plain, 0.5), "ms");
    report.Add("exchange_ms_p99", Percentile(plain, 0.99), "ms");
    report.Add("exchange_failures", failures, "count");
    report.Add("exchange_ms_median_monitored", Percentile(monitored, 0.5), "ms");
    report.Add("exchange_ms_p99_monitored", Percentile(monitored, 0.99), "ms");
    report.Add("exchange_failures_monitored", monitoredFailures, "count");
    report.Add("exchange_monitored_ratio", Percentile(monitored, 0.5) / Percentile(plain, 0.5), "ratio");
}

// The same heater over its pseudo-terminal and through ser2net on 127.0.0.1, raw TCP and RFC 2217,
// in rounds that take each carrier in turn, so a change in the machine's load falls on all alike.
void MeasureNetworkExchanges(TForm1& form, const Sizes& sizes, Report& report) {
    if (!Ser2net::Available()) {
        std::fprintf(stderr, "pyrmeld-bench: ser2net is not installed; no figures of the network port\n");
        return;
    }
    const auto heater = MakeHeater({});
    QTemporaryDir folder;
    // Each server gets a folder of its own. The temporary directory is declared before both
    // servers, so it is removed only after they are destroyed.
    for (const char* place : {"raw", "telnet"}) QDir(folder.path()).mkdir(place);
    Ser2net raw(folder.filePath("raw").toStdString(), heater->SlavePath(), Ser2net::Accepter::RawTcp);
    Ser2net telnet(folder.filePath("telnet").toStdString(), heater->SlavePath(), Ser2net::Accepter::Rfc2217);
    // Index 0 is the direct pseudo-terminal, 1 raw TCP, 2 RFC 2217; samples, failures and carriers
    // below follow the same order.
    const std::string names[] = {heater->SlavePath(), raw.Address(), telnet.Address()};
    constexpr int Rounds = 4;
    std::vector<double> samples[3];
    int failures[3] = {};
    for (int round = 0; round < Rounds; ++round) {
        for (int carrier = 0; carrier < 3; ++carrier) {
            form.Port.ClosePort();
            if (!form.Port.OpenPort(names[carrier]) || !Connect(form))
                throw std::runtime_error("no heater at " + names[carrier]);
            // Every reopening of the port is followed by untimed exchanges, so the cost of a fresh
            // connection stays out of the samples. Four rounds of 500 then give 2000 timed ones
            // per carrier.
            for (int i = 0; i < WarmUpExchanges; ++i) form.Transact(Command::QueryMode, 0);
            for (int i = 0; i < sizes.exchanges / Rounds; ++i) {
                const auto start = BenchClock::now();
                if (form.Transact(Command::QueryMode, 0) != 1) ++failures[carrier];
                samples[carrier].push_back(Millis(BenchClock::now() - start).count());
            }
        }
    }
    form.Port.ClosePort();
    const char* carriers[] = {"pty", "tcp", "rfc2217"};
    for (int carrier = 0; carrier < 3; ++carrier) {
        report.Add(Format("net_exchange_ms_median_%s", carriers[carrier]), Percentile(samples[carrier], 0.5), "ms");
        report.Add(Format("net_exchange_ms_p99_%s", carriers[carrier]), Percentile(samples[carrier], 0.99), "ms");
        report.Add(Format("net_exchange_failures_%s", carriers[carrier]), failures[carrier], "count");
    }
    for (int carrier = 1; carrier < 3; ++carrier)
        report.Add(Format("net_exchange_%s_ratio", carriers[carrier]),
                   Percentile(samples[carrier], 0.5) / Percentile(samples[0], 0.5), "ratio");
}

// A day of a heater that runs an hour and rests an hour, polled once a second (each value every
// 3 s), with its commands and the last 10,000 exchanges, drawn whole by the program's own trends
// window. The day begins after the run so far, which the history then forgets as too old.
void MeasureTrends(const ProgramWindows& windows, Report& report, double peakMb) {
    SessionHistory& history = windows.History();
    // Adding Span here and subtracting it below leaves start one second after the present, so the
    // made-up readings follow those the run has already recorded.
    const auto now = WallClock::now() + SessionHistory::Span;
    const auto start = now - SessionHistory::Span + 1s;
    const Command quantities[] = {Command::QueryMode, Command::ReadVoltage, Command::ReadTemperature};
    for (int second = 0; second < 24 * 3600; ++second) {
        const auto at = start + std::chrono::seconds(second);
        // The cycle is 120 minutes long, the first 60 of them running. Second 3662 falls in minute
        // 61, hence resting, and its temperature reading is 120 - 61 = 59.
        const int minuteOfRun = (second / 60) % 120;
        const bool running = minuteOfRun < 60;
        const Command quantity = quantities[second % 3];
        std::uint8_t raw = 0;
        if (quantity == Command::QueryMode) raw = running ? (minuteOfRun < 1 ? 1 : minuteOfRun < 2 ? 2 : 3) : 0;
        // The ripple of 0 to 6 keeps neighbouring points different, so the line is not flat.
        // Resting gives 150 to 156; running lowers it by 10, to 140 to 146.
        if (quantity == Command::ReadVoltage) raw = std::uint8_t(150 + (second / 3) % 7 - (running ? 10 : 0));
        if (quantity == Command::ReadTemperature) raw = std::uint8_t(running ? 60 + minuteOfRun : 120 - minuteOfRun);
        history.Read({at, quantity, raw, BuildReply(CodeOf(quantity), raw)});
        if (second % 3600 == 0) history.Marked({at, MarkerKind::Commanded, running ? "СТАРТ" : "СТОП"});
    }
    const Frame request = BuildRequest(Command::QueryMode, 0);
    const Frame reply = BuildReply(CodeOf(Command::QueryMode), 3);
    for (std::size_t index = 0; index < SessionHistory::MaxExchanges; ++index)
        history.Exchanged({now, Command::QueryMode, Bytes(request.begin(), request.end()),
                           Bytes(reply.begin(), reply.end()), 0.2, ExchangeOutcome::Accepted});

    TrendsWindow& trends = windows.Trends();
    trends.Present();
    trends.Pages->setCurrentWidget(trends.Monitor);
    RunEventLoopFor(100ms);
    trends.Pages->setCurrentWidget(trends.Chart);
    TrendsChart& chart = *trends.Chart;
    chart.ShowWholeSession();
    RunEventLoopFor(100ms);
    std::vector<double> samples;
    for (int i = 0; i < 30; ++i) {
        const auto begin = BenchClock::now();
        chart.Refresh();
        samples.push_back(Millis(BenchClock::now() - begin).count());
    }
    report.Add("chart_points_per_series", chart.Voltage()->dataCount(), "count");
    report.Add("chart_redraw_ms", Percentile(samples, 0.5), "ms");
    const double rss = StatusMegabytes("VmRSS");
    report.Add("rss_mb_chart_24h", rss, "MB");
    report.Add("rss_mb_chart_24h_above_peak", rss - peakMb, "MB");
}

// A week's recording at one reading every 3 s, as --record writes it, of the same heater running
// an hour and resting an hour, with its commands: read back and shown by the program's own
// window, then redrawn whole; the memory is counted with the day of the live chart still open.
void MeasureRecordedWeek(Report& report, double peakMb) {
    // Readings every 3 s make 1200 an hour, so seven days come to 201,600 rows.
    constexpr int Rows = 7 * 24 * 1200;
    const Command quantities[] = {Command::QueryMode, Command::ReadVoltage, Command::ReadTemperature};
    const auto start = WallClock::now() - std::chrono::hours(7 * 24);
    QByteArray bytes = RecordingCsv::FileStart(RecordingCsv::Header());
    RecordingCsv::ReadingRows rows;
    for (int row = 0; row < Rows; ++row) {
        const int second = row * 3;
        const auto at = start + std::chrono::seconds(second);
        const int minuteOfRun = (second / 60) % 120;
        const bool running = minuteOfRun < 60;
        const Command quantity = quantities[row % 3];
        std::uint8_t raw = 0;
        if (quantity == Command::QueryMode) raw = running ? (minuteOfRun < 1 ? 1 : minuteOfRun < 2 ? 2 : 3) : 0;
        if (quantity == Command::ReadVoltage) raw = std::uint8_t(150 + row % 7 - (running ? 10 : 0));
        if (quantity == Command::ReadTemperature) raw = std::uint8_t(running ? 60 + minuteOfRun : 120 - minuteOfRun);
        // True once every 1200 rows, at each full hour, so the file also holds 168 command rows,
        // each written just before the reading of the same moment.
        if (second % 3600 == 0)
            bytes += RecordingCsv::Line(RecordingCsv::ReadingRows::Row(Marker{at, MarkerKind::Commanded, running ? "СТАРТ" : "СТОП"}));
        bytes += RecordingCsv::Line(rows.Row({at, quantity, raw, BuildReply(CodeOf(quantity), raw)}));
    }
    QTemporaryDir dir;
    const QString fileName = dir.filePath("week.csv");
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the week's recording");
    file.close();
    report.Add("week_file_mb", double(bytes.size()) / (1024 * 1024), "MB");
    bytes.clear();
    // Gives the buffer's memory back, so the size measured at the end does not include the text of
    // the file.
    bytes.squeeze();

    const auto begin = BenchClock::now();
    QString error;
    const auto recording = LoadRecording(fileName, error);
    if (!recording) throw std::runtime_error("the week's recording did not open: " + error.toStdString());
    auto window = std::make_unique<RecordingWindow>(*recording, fileName);
    window->show();
    // Events deliver the show, and repaint then paints without waiting for the queue, so
    // open_week_ms runs from reading the file to a drawn window.
    QCoreApplication::processEvents();
    window->repaint();
    report.Add("open_week_ms", Millis(BenchClock::now() - begin).count(), "ms");
    report.Add("week_rows", double(recording->rows.size()), "count");

    RunEventLoopFor(100ms);
    std::vector<double> samples;
    for (int i = 0; i < 30; ++i) {
        const auto redrawBegin = BenchClock::now();
        window->Chart->Refresh();
        samples.push_back(Millis(BenchClock::now() - redrawBegin).count());
    }
    report.Add("chart_points_week", window->Chart->Voltage()->dataCount(), "count");
    report.Add("chart_redraw_week_ms", Percentile(samples, 0.5), "ms");
    report.Add("rss_mb_week", StatusMegabytes("VmRSS") - peakMb, "MB");
}

// Times the link alone: a PortUnit of its own, no panel and no event loop. The reply callback
// wakes the waiting main thread through the condition variable, so the figure can be set beside
// the panel's exchange_ms_median to see what the panel adds.
void MeasureLinkExchanges(const Sizes& sizes, Report& report) {
    const auto heater = MakeHeater({});
    std::mutex mutex;
    std::condition_variable replied;
    bool ready = false;
    // Declared after all that the callback captures, so the port is destroyed before the mutex,
    // the condition variable and the flag.
    PortUnit port;
    port.SetReplyCallback([&] {
        {
            std::lock_guard lock(mutex);
            ready = true;
        }
        replied.notify_one();
    });
    if (!port.OpenPort(heater->SlavePath())) throw std::runtime_error("cannot open " + heater->SlavePath());
    port.TxFrame = BuildRequest(Command::QueryMode, 0);

    std::vector<double> samples;
    int failures = 0;
    for (int i = 0; i < WarmUpExchanges + sizes.exchanges; ++i) {
        port.ClearReplyReady();
        // The lock is held from clearing the flag until wait_for releases it. A quick reply
        // therefore blocks in the callback until this thread is waiting, and can be neither wiped
        // by the reset nor notified too early.
        std::unique_lock lock(mutex);
        ready = false;
        const auto start = BenchClock::now();
        port.SendFrame();
        const bool answered = replied.wait_for(lock, ReplyWaitLimit, [&] { return ready; });
        const auto elapsed = Millis(BenchClock::now() - start).count();
        lock.unlock();
        if (i < WarmUpExchanges) continue;
        samples.push_back(elapsed);
        if (!answered || port.Reply().ReplyCommand != CodeOf(Command::QueryMode)) ++failures;
    }
    report.Add("link_exchange_ms_median", Percentile(samples, 0.5), "ms");
    report.Add("link_exchange_failures", failures, "count");
}

void MeasurePacedConnect(TForm1& form, const Sizes& sizes, Report& report) {
    const FaultSettings faults{.paced = true};
    const auto heater = MakeHeater(faults);
    UsePort(form, *heater);
    std::vector<double> samples;
    std::size_t exchanges = 0;
    int failures = 0;
    for (int i = 0; i < sizes.connects; ++i) {
        // Empties the heater's record so that the count read after Connect covers this one
        // attempt; the count of the last attempt is the one used for the limit.
        heater->ClearReceived();
        const auto start = BenchClock::now();
        if (!Connect(form)) ++failures;
        samples.push_back(Millis(BenchClock::now() - start).count());
        exchanges = heater->ReceivedCommands().size();
    }
    // 6 bytes out and 6 back per exchange, 10 bits a byte at 9600 baud, plus the reply delay.
    const double wireMs = static_cast<double>(exchanges) *
                          (12 * 10 * 1000.0 / 9600 + Millis(faults.turnaround).count());
    // Twelve bytes of 10 bits at 9600 baud take 12.5 ms, so four exchanges would need 50 ms plus
    // four turnarounds.
    const double measured = Percentile(samples, 0.5);
    report.Add("connect_paced_ms", measured, "ms");
    report.Add("connect_wire_limit_ms", wireMs, "ms");
    report.Add("connect_exchanges", static_cast<double>(exchanges), "count");
    report.Add("connect_paced_ratio", wireMs > 0 ? measured / wireMs : 0, "ratio");
    report.Add("connect_failures", failures, "count");
}

// The time-out is seen from the heater's side: it does not answer, so the requests of one Transact
// follow each other at the interval after which the panel gives up waiting and sends again.
void MeasureSilentWaits(TForm1& form, const Sizes& sizes, Report& report) {
    RequestClock requests;
    const auto heater = MakeHeater({.silent = true}, [&](const std::string&) { requests.Mark(); });
    UsePort(form, *heater);

    std::vector<double> gaps;
    {
        const CpuMeter meter;
        while (meter.Elapsed() < sizes.waitSpan) {
            // Remembering the count limits the gaps to requests of one Transact; the step from the
            // last of one call to the first of the next would include other work. A call with a
            // single request gives no gap.
            const std::size_t first = requests.Count();
            form.Transact(Command::QueryMode, 0);
            const auto times = requests.Since(first);
            for (std::size_t k = 1; k < times.size(); ++k)
                gaps.push_back(Millis(times[k] - times[k - 1]).count());
        }
        report.Add("wait_cpu_percent", meter.Percent(), "%");
    }
    report.Add("reply_timeout_ms", Percentile(gaps, 0.5), "ms");
    report.Add("reply_timeout_samples", static_cast<double>(gaps.size()), "count");

    // The reference: a wait that polls the event queue instead of sleeping in it.
    form.Port.TxFrame = BuildRequest(Command::QueryMode, 0);
    const CpuMeter meter;
    while (meter.Elapsed() < sizes.waitSpan) {
        form.Port.SendFrame();
        const auto start = BenchClock::now();
        while (BenchClock::now() - start < SpinAttempt) QCoreApplication::processEvents();
    }
    report.Add("spin_wait_cpu_percent", meter.Percent(), "%");
}

void MeasureIdle(TForm1& form, HeaterServer& heater, const Sizes& sizes, Report& report) {
    UsePort(form, heater);
    report.Add("idle_connected", Connect(form) ? 1 : 0, "bool");
    // The panel's own polling timer is switched on for the measured span. It goes off again at the
    // end because other phases call the handler themselves, and a tick of its own would mix into
    // their timings.
    form.Timer1.SetEnabled(true);
    const CpuMeter meter;
    RunEventLoopFor(sizes.idleSpan);
    report.Add("idle_cpu_percent", meter.Percent(), "%");
    form.Timer1.SetEnabled(false);
}

// A heater behind a fixed path, as a USB adapter is: gone, its pseudo-terminal and its path go
// too; back, the path names a new one.
struct HeaterAtPath {
    HeaterAtPath(const std::string& path, RequestClock& requests)
        : server(MakeHeater({}, [&requests](const std::string&) { requests.Mark(); })), link(path, server->SlavePath()) {}
    // The order matters: link is built from the slave path of server, so server must come first;
    // destruction goes the other way and takes the path before the pseudo-terminal.
    std::unique_ptr<HeaterServer> server;
    DeviceLink link;
};

// The device pulled while connected and polling, and put back: the processor time while the panel
// waits for it, and the time from its return to the first request on it.
void MeasureReconnect(TForm1& form, const Sizes& sizes, Report& report) {
    const QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("ttyUSB0")).toStdString();
    std::vector<double> reconnects;
    double goneCpu = 0;
    for (int cycle = 0; cycle < sizes.connects; ++cycle) {
        RequestClock before;
        auto heater = std::make_unique<HeaterAtPath>(path, before);
        form.Port.ClosePort();
        if (!form.Port.OpenPort(path) || !Connect(form)) throw std::runtime_error("no connection at " + path);
        // The handler is not called by hand from here on, so the panel's polling has to come from
        // its timer, both while the device is absent and after its return.
        form.Timer1.SetEnabled(true);
        heater.reset();
        const auto goneBy = BenchClock::now() + 5s;
        while (!form.WaitingForPort() && BenchClock::now() < goneBy) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!form.WaitingForPort()) throw std::runtime_error("the panel did not see the device go");
        {
            const CpuMeter meter;
            RunEventLoopFor(sizes.waitSpan);
            goneCpu = std::max(goneCpu, meter.Percent());
        }
        RequestClock after;
        // Taken before the heater is built, so reconnect_ms_median includes creating the
        // pseudo-terminal and its path.
        const auto back = BenchClock::now();
        heater = std::make_unique<HeaterAtPath>(path, after);
        const auto giveUp = back + 10s;
        while (after.Count() == 0 && BenchClock::now() < giveUp) RunEventLoopFor(5ms);
        if (after.Count() == 0) throw std::runtime_error("the panel did not take the device again");
        // Uses the arrival time noted by the heater, so the 5 ms slices of the waiting loop do not
        // round the result.
        reconnects.push_back(Millis(after.Since(0).front() - back).count());
        form.Timer1.SetEnabled(false);
        form.Port.ClosePort();
    }
    report.Add("reconnect_ms_median", Percentile(reconnects, 0.5), "ms");
    report.Add("reconnect_samples", static_cast<double>(reconnects.size()), "count");
    report.Add("gone_cpu_percent", goneCpu, "%");
}

// Counts what the panel shows no signal for: Connected going false, and each ShowNoConnection
// (its label text is the only trace it leaves). Sampled at every event the application delivers:
// a failing Transact always dispatches its time-outs or replies before it gives up.
class ConnectionWatch : public QObject {
public:
    explicit ConnectionWatch(TForm1& form)
        : form_(form), noConnectionText_(form.LabelPechka->text()), wasConnected_(form.Connected) {
        form_.LabelPechka->clear();
    }
    // Installed on the application, so it runs just before each event is delivered; returning
    // false lets the event through. A change made by one event is therefore noticed at the next
    // one, and RunSoak takes a last sample by hand.
    bool eventFilter(QObject*, QEvent*) override {
        Sample();
        return false;
    }
    void Sample() {
        if (wasConnected_ && !form_.Connected) ++reconnects;
        wasConnected_ = form_.Connected;
        if (form_.LabelPechka->text() == noConnectionText_) {
            ++failures;
            // Clearing the label makes the next identical text recognisable as a new failure; if
            // it stayed, one failure would be counted at every event.
            form_.LabelPechka->clear();
        }
    }
    int reconnects = 0;
    int failures = 0;

private:
    TForm1& form_;
    const QString noConnectionText_;
    bool wasConnected_;
};

// Runs the event loop for span, reading VmRSS every SoakSampleEvery; the last reading ends it.
// x is the time since the start in hours as the clock saw it, y the megabytes.
std::vector<Point> RunEventLoopSamplingRss(std::chrono::minutes span, Report& report) {
    // A 10 minute span gives 20 readings. The shortest span main accepts is one minute, so count
    // is at least 2 and the loop has an end.
    const auto count = static_cast<std::size_t>(span / SoakSampleEvery);
    std::vector<Point> samples;
    samples.reserve(count); // so the sampling itself does not grow the heap
    QEventLoop loop;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    const auto start = BenchClock::now();
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double megabytes = StatusMegabytes("VmRSS");
        // Real elapsed time is stored instead of a multiple of 30 s, so late ticks do not bend the
        // slope.
        samples.push_back({Hours(BenchClock::now() - start).count(), megabytes});
        if (samples.size() % SoakSamplesPerLine == 0) {
            const auto minutes =
                static_cast<long>(samples.size() / SoakSamplesPerLine) * SoakLineEvery.count();
            report.Add(Format("soak_rss_mb_at_%ldmin", minutes), megabytes, "MB");
        }
        if (samples.size() == count) loop.quit();
    });
    sampler.start(SoakSampleEvery);
    loop.exec();
    return samples;
}

// Right after show: FormShow has just shown "no connection", the watch's reference text.
void RunSoak(TForm1& form, HeaterServer& heater, std::chrono::minutes span, Report& report) {
    ConnectionWatch watch(form);
    int timeouts = 0;
    QObject::connect(&form.Timer2, &QTimer::timeout, [&] { ++timeouts; });
    report.Add("soak_rss_mb_start", StatusMegabytes("VmRSS"), "MB");
    // Installed before the first connection, so failures during that attempt are counted as well.
    qApp->installEventFilter(&watch);
    report.Add("soak_first_connect", Connect(form) ? 1 : 0, "bool");
    form.Timer1.SetEnabled(true);
    const auto rss = RunEventLoopSamplingRss(span, report);
    form.Timer1.SetEnabled(false);
    qApp->removeEventFilter(&watch);
    // Catches what the last event changed, since the filter runs ahead of each event.
    watch.Sample();
    report.Add("soak_minutes", static_cast<double>(span.count()), "min");
    report.Add("soak_requests", static_cast<double>(heater.ReceivedCommands().size()), "count");
    report.Add("soak_timeouts", timeouts, "count");
    report.Add("soak_failures", watch.failures, "count");
    report.Add("soak_reconnects", watch.reconnects, "count");
    report.Add("soak_rss_mb_end", StatusMegabytes("VmRSS"), "MB");
    // The reading at the end of the warm-up is the first one counted.
    if (rss.size() > SoakWarmUpSamples) {
        // Skips the first 9 readings: a 60 minute soak has 120, of which the 10th to the 120th
        // count, 111 in all. A soak of 5 minutes or less has no more than 10 and reports no
        // growth.
        const std::span<const Point> counted(rss.begin() + (SoakWarmUpSamples - 1), rss.end());
        report.Add("soak_rss_growth_mb_per_hour", Slope(counted), "MB/h");
        report.Add("soak_rss_growth_samples", static_cast<double>(counted.size()), "count");
    }
}

// The seven rates add up to 0.10. The seed is a constant, so each soak starts its faults from the
// same point.
FaultSettings SoakFaults() {
    return {.drop = 0.02,
            .corrupt = 0.015,
            .wrongCommand = 0.015,
            .split = 0.015,
            .late = 0.01,
            .crInValue = 0.015,
            .garbage = 0.01,
            .seed = 7};
}

} // namespace

int main(int argc, char* argv[]) {
    // The start-up time counts from here, so it takes in creating the application, the style, the
    // parsing of options, the heater and the windows.
    const auto processStart = BenchClock::now();
    // Must be set before QApplication, which picks the platform plugin in its constructor. A value
    // set by the user wins, so the windows can be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Q_INIT_RESOURCE(resources);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pyrmeld"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pyrmeld.png")));
    ApplyVisualStyle(application); // as the program does, so start-up includes it

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measures the panel against simulated heaters."));
    const QCommandLineOption quickOption(QStringLiteral("quick"), QStringLiteral("Shorten every phase."));
    const QCommandLineOption soakOption(QStringLiteral("soak"),
                                        QStringLiteral("Only poll a faulty heater for MINUTES."),
                                        QStringLiteral("MINUTES"));
    const QCommandLineOption weekOption(QStringLiteral("week"),
                                        QStringLiteral("Only the charts: the live day, then the recorded week."));
    parser.addOption(quickOption);
    parser.addOption(soakOption);
    parser.addOption(weekOption);
    parser.addHelpOption();
    parser.process(application);
    const Sizes& sizes = parser.isSet(quickOption) ? QuickSizes : FullSizes;
    bool soakValid = false;
    const int soakMinutes = parser.isSet(soakOption) ? parser.value(soakOption).toInt(&soakValid) : 0;
    // Text that is no number leaves soakValid false; 0 and negative numbers are refused here
    // because soakMinutes above 0 is what selects the soak below.
    if (parser.isSet(soakOption) && (!soakValid || soakMinutes <= 0)) {
        std::fprintf(stderr, "pyrmeld-bench: --soak needs a positive number of minutes\n");
        return 2;
    }

    // The saved port and settings of the user are left alone.
    QTemporaryDir config;
    // Has to come before the windows are made, since setPath does not affect QSettings objects
    // that exist already. The folder is declared outside the try block and so outlives the
    // windows.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());

    Report report;
    try {
        const auto heater = MakeHeater(soakMinutes > 0 ? SoakFaults() : FaultSettings{});
        StartOptions options;
        options.extraPorts = {QString::fromStdString(heater->SlavePath())};
        options.preferredPort = options.extraPorts.last();
        const ProgramWindows windows(std::move(options));
        Form1->show();
        const double startupMs = Millis(BenchClock::now() - processStart).count();
        // From here on the phases decide when the panel polls; a running timer would send requests
        // of its own among the measured ones whenever the event loop runs.
        Form1->Timer1.SetEnabled(false);
        if (!Form1->Port.PortOpen()) throw std::runtime_error("the panel did not open the heater's port");

        if (soakMinutes > 0) {
            RunSoak(*Form1, *heater, std::chrono::minutes(soakMinutes), report);
        } else {
            const bool chartsOnly = parser.isSet(weekOption);
            report.Add("startup_ms", startupMs, "ms");
            report.Add("connected", Connect(*Form1) ? 1 : 0, "bool");
            if (!chartsOnly) {
                MeasureLinkExchanges(sizes, report);
                MeasurePacedConnect(*Form1, sizes, report);
                MeasureSilentWaits(*Form1, sizes, report);
                MeasureIdle(*Form1, *heater, sizes, report);
                MeasureReconnect(*Form1, sizes, report);
                MeasureNetworkExchanges(*Form1, sizes, report);
                // The reconnect and network phases end with the panel's port closed, so the heater
                // that lives for the whole run has to be opened again for the exchanges below.
                UsePort(*Form1, *heater);
            }
            // The panel as it runs until the trends window is first opened.
            const double peakMb = StatusMegabytes("VmHWM");
            // VmHWM is a high-water mark, so it must be read before MeasureExchanges opens the
            // trends window; the two chart phases subtract it from their own VmRSS. With --week
            // the phases above are skipped and do not contribute to it.
            report.Add("rss_mb_peak", peakMb, "MB");
            if (!chartsOnly) MeasureExchanges(windows, sizes, report);
            MeasureTrends(windows, report, peakMb);
            MeasureRecordedWeek(report, peakMb);
            report.Summarise();
        }
        Form1->close();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pyrmeld-bench: %s\n", error.what());
        return 1;
    }
    // Missed targets show only in the summary; the exit status is 0 for them too. 1 stands for a
    // phase that threw, 2 for a bad soak length.
    return 0;
}
