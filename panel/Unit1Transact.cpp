#include <QCoreApplication>

#include "panel/Unit1.h"

namespace {
constexpr int Attempts = 3;
}

int TForm1::Transact(Command command, std::uint8_t value) {
    if (Busy) return 0;
    Busy = true;
    Port.TxFrame = BuildRequest(command, value);

    // A close held for this exchange runs as it ends, before the handler goes on; its offs are
    // exchanges of their own, so the value of this one's reply is put back after them.
    const auto finish = [this](int result, std::uint8_t replyValue = 0) {
        Timer2.SetEnabled(false);
        Busy = false;
        // The input held back below waits for the event loop's next wake-up; this is one.
        QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);
        CloseIfHeld();
        if (result == 1) ReplyValue = replyValue;
        return result;
    };

    for (int attempt = 0; attempt < Attempts; ++attempt) {
        Port.ClearReplyReady();
        Feed.Sent(command, Port.TxFrame);
        Port.SendFrame();
        ReplyTimedOut = false;
        Timer2.SetEnabled(true); // a running period is not restarted

        // The first pass only dispatches what is pending, so a closed port is seen at once; later
        // passes sleep until the reader, the reply timer or a timer wakes the loop. What the user
        // does meanwhile (a click, a key, the window's close) is held until the exchange is over:
        // a dialog opened inside the wait would keep the exchange waiting, and with it every
        // command owed to the heater, for as long as the dialog stays open.
        QEventLoop::ProcessEventsFlags dispatch = QEventLoop::ExcludeUserInputEvents;
        for (;;) {
            QCoreApplication::processEvents(dispatch);
            dispatch = QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents;
            if (!Port.PortOpen()) {
                Feed.Ended(ExchangeOutcome::Interrupted);
                return finish(0);
            }
            const auto reply = Port.Reply();
            if (reply.ReplyReady && reply.ReplyCommand == CodeOf(command)) {
                Feed.Ended(ExchangeOutcome::Accepted);
                return finish(1, reply.ReplyValue);
            }
            if (ReplyTimedOut || reply.ReplyReady) {
                Feed.Ended(reply.ReplyReady ? ExchangeOutcome::OtherCommand : ExchangeOutcome::TimedOut);
                break;
            }
        }
    }
    Connected = false;
    ShowNoConnection();
    return finish(0);
}

void TForm1::Timer2Timer() {
    ReplyTimedOut = true;
    Timer2.SetEnabled(false);
}
