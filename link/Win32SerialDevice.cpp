#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "link/PortUnit.h"
#include "link/SerialDevice.h"

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// A write is a few bytes at 9600 baud, done within milliseconds on a working line; one still
// pending after this long is on a stalled line, and its request is stale.
constexpr ULONGLONG WriteGraceMs = 100;
// Writes handed to the driver and not yet ended, at most. When all of them are, the line takes
// nothing, and a request that finds none free is dropped.
constexpr std::size_t WritesInFlight = 4;
// A wait that keeps being aborted (by whoever else is at the port) is retried at this pace.
constexpr DWORD AbortedRetryMs = 50;
constexpr DWORD WatchedEvents = EV_RXCHAR | EV_RXFLAG;
// A comm wait does not always end when the device goes (Wine's never does for a pseudo-terminal
// whose far end closed, some USB drivers' neither), so a quiet line is looked at this often.
constexpr DWORD DeviceProbeMs = 250;

std::wstring DevicePath(const std::string& name) {
    const int size = static_cast<int>(name.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, name.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, name.data(), size, wide.data(), length);
    // The device namespace reaches COM10 and above, which plain names do not.
    return L"\\\\.\\" + wide;
}

Handle OpenExclusiveHandle(const std::string& name) {
    const HANDLE port = ::CreateFileW(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) return nullptr;
    return Handle(port);
}

Handle ManualResetEvent() { return Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

// On top of what the driver reports, so fields not named here keep the driver's values.
void ApplyLineSettings(HANDLE port) {
    DCB line{};
    line.DCBlength = sizeof line;
    ::GetCommState(port, &line);
    line.BaudRate = CBR_9600;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    line.EvtChar = 0x0D;
    line.fBinary = TRUE;
    line.fParity = FALSE;
    line.fOutxCtsFlow = FALSE;
    line.fOutxDsrFlow = FALSE;
    line.fDsrSensitivity = FALSE;
    line.fTXContinueOnXoff = FALSE;
    line.fOutX = FALSE;
    line.fInX = FALSE;
    line.fErrorChar = FALSE;
    line.fNull = FALSE;
    line.fAbortOnError = FALSE;
    line.fDtrControl = DTR_CONTROL_DISABLE;
    line.fRtsControl = RTS_CONTROL_DISABLE;
    ::SetCommState(port, &line);
    ::SetCommMask(port, WatchedEvents);
}

class Win32SerialDevice final : public SerialDevice {
public:
    Win32SerialDevice(Handle port, Handle stop, Handle waitDone, Handle readDone,
                      std::array<Handle, WritesInFlight> writeDone)
        : port_(std::move(port)), stop_(std::move(stop)), waitDone_(std::move(waitDone)),
          readDone_(std::move(readDone)) {
        wait_.hEvent = waitDone_.get();
        read_.hEvent = readDone_.get();
        for (std::size_t i = 0; i < WritesInFlight; ++i) {
            writes_[i].done = std::move(writeDone[i]);
            writes_[i].call.hEvent = writes_[i].done.get();
        }
    }

    // The last request (often a stop command) still goes out before the port is closed, unless the
    // line has not taken it within the grace; the driver lets go of every write before the close.
    ~Win32SerialDevice() override {
        const ULONGLONG deadline = ::GetTickCount64() + WriteGraceMs;
        for (WriteSlot& write : writes_) {
            if (!write.busy) continue;
            const ULONGLONG now = ::GetTickCount64();
            const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
            if (::WaitForSingleObject(write.done.get(), left) != WAIT_OBJECT_0)
                ::CancelIoEx(port_.get(), &write.call);
            DWORD written = 0;
            ::GetOverlappedResult(port_.get(), &write.call, &written, TRUE);
        }
    }

    ReadResult WaitAndRead(std::span<std::uint8_t> buffer) override {
        for (;;) {
            // Checked first so that a steady stream of bytes cannot keep the reader from stopping.
            if (::WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return {Status::Stopped, 0};
            const std::optional<COMSTAT> queue = Queue();
            if (!queue) return {Status::Failed, 0};
            // Bytes queued before a wait starts raise no event, so they are read without one.
            if (queue->cbInQue == 0) {
                DWORD events = 0;
                const Outcome waited =
                    Await(::WaitCommEvent(port_.get(), &events, Fresh(wait_)), wait_, DeviceProbeMs);
                if (waited.status) return {*waited.status, 0};
                continue;
            }
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(queue->cbInQue, buffer.size()));
            const Outcome read =
                Await(::ReadFile(port_.get(), buffer.data(), wanted, nullptr, Fresh(read_)), read_);
            if (read.status) return {*read.status, 0};
            if (read.count > 0) return {Status::Data, read.count};
        }
    }

    void WaitForStop() override { ::WaitForSingleObject(stop_.get(), INFINITE); }

    // Called from one thread at a time (the panel's); the reader never writes. Never waits: a write
    // goes in behind those still pending, and one pending past the grace is cancelled.
    void Write(std::span<const std::uint8_t> bytes) override {
        const ULONGLONG now = ::GetTickCount64();
        WriteSlot* free = nullptr;
        for (WriteSlot& write : writes_) {
            if (write.busy && HasEnded(write.call)) write.busy = false;
            // Cancelled, it stays busy until the driver has let go of it.
            if (write.busy && now - write.issuedMs >= WriteGraceMs)
                ::CancelIoEx(port_.get(), &write.call);
            if (!write.busy && !free) free = &write;
        }
        if (!free) return;
        // The caller may change its bytes at once; the driver reads these until the write ends.
        WriteSlot& write = *free;
        write.bytes.assign(bytes.begin(), bytes.end());
        write.issuedMs = now;
        const auto size = static_cast<DWORD>(write.bytes.size());
        write.busy =
            ::WriteFile(port_.get(), write.bytes.data(), size, nullptr, Fresh(write.call)) ||
            ::GetLastError() == ERROR_IO_PENDING;
    }

    void RequestStop() override { ::SetEvent(stop_.get()); }

private:
    // Empty status: the call completed (count bytes) or was aborted and may be retried.
    struct Outcome {
        std::optional<Status> status;
        std::size_t count = 0;
    };

    static OVERLAPPED* Fresh(OVERLAPPED& call) {
        const HANDLE done = call.hEvent;
        call = OVERLAPPED{};
        call.hEvent = done;
        return &call;
    }

    // Sees an overlapped call through; on stop, or when the device is found gone every probeMs
    // meanwhile, it is cancelled, and left only once it has ended.
    Outcome Await(BOOL completed, OVERLAPPED& call, DWORD probeMs = INFINITE) {
        if (!completed && ::GetLastError() != ERROR_IO_PENDING) return Ended(::GetLastError());
        if (!completed) {
            const HANDLE events[] = {stop_.get(), call.hEvent};
            DWORD woke = WAIT_TIMEOUT;
            while ((woke = ::WaitForMultipleObjects(2, events, FALSE, probeMs)) == WAIT_TIMEOUT &&
                   Queue()) {
            }
            if (woke != WAIT_OBJECT_0 + 1) {
                DWORD ignored = 0;
                ::CancelIoEx(port_.get(), &call);
                // Setting the mask again ends a pending comm wait also where a driver (Wine's)
                // leaves it running on cancel.
                ::SetCommMask(port_.get(), WatchedEvents);
                ::GetOverlappedResult(port_.get(), &call, &ignored, TRUE);
                return {woke == WAIT_OBJECT_0 ? Status::Stopped : Status::Failed};
            }
        }
        DWORD count = 0;
        if (::GetOverlappedResult(port_.get(), &call, &count, FALSE)) return {std::nullopt, count};
        return Ended(::GetLastError());
    }

    // What the driver holds; none once the device no longer answers.
    std::optional<COMSTAT> Queue() {
        COMSTAT queue{};
        DWORD errors = 0;
        if (!::ClearCommError(port_.get(), &errors, &queue)) return std::nullopt;
        return queue;
    }

    // An aborted call is retried after a pause, so that one aborting again and again is no spin.
    Outcome Ended(DWORD error) {
        if (error != ERROR_OPERATION_ABORTED) return {Status::Failed};
        if (::WaitForSingleObject(stop_.get(), AbortedRetryMs) == WAIT_OBJECT_0) return {Status::Stopped};
        return {};
    }

    // Done or cancelled: the driver no longer touches the call or its bytes.
    bool HasEnded(OVERLAPPED& call) {
        DWORD written = 0;
        return ::GetOverlappedResult(port_.get(), &call, &written, FALSE) ||
               ::GetLastError() != ERROR_IO_INCOMPLETE;
    }

    // A write the driver may still be reading from; its bytes and call stay put until it has ended.
    struct WriteSlot {
        Handle done;
        OVERLAPPED call{};
        std::vector<std::uint8_t> bytes;
        ULONGLONG issuedMs = 0;
        bool busy = false;
    };

    Handle port_;
    Handle stop_;
    Handle waitDone_;
    Handle readDone_;
    // Reader thread only.
    OVERLAPPED wait_{};
    OVERLAPPED read_{};
    // Writing thread only.
    std::array<WriteSlot, WritesInFlight> writes_;
};

} // namespace

std::unique_ptr<SerialDevice> OpenSerialDevice(const std::string& name) {
    Handle port = OpenExclusiveHandle(name);
    if (!port) return nullptr;
    Handle stop = ManualResetEvent();
    Handle waitDone = ManualResetEvent();
    Handle readDone = ManualResetEvent();
    std::array<Handle, WritesInFlight> writeDone;
    for (Handle& done : writeDone) done = ManualResetEvent();
    const auto missing = [](const Handle& handle) { return !handle; };
    if (!stop || !waitDone || !readDone || std::ranges::any_of(writeDone, missing))
        return nullptr;
    ApplyLineSettings(port.get());
    return std::make_unique<Win32SerialDevice>(std::move(port), std::move(stop), std::move(waitDone),
                                               std::move(readDone), std::move(writeDone));
}

bool CanOpenDeviceExclusively(const std::string& name) { return OpenExclusiveHandle(name) != nullptr; }
