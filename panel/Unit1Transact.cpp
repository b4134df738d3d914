#include <QCoreApplication>

#include "Unit1.h"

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
        // passes sleep until the reader, the reply timer or the user wakes the loop.
        auto dispatch = QEventLoop::AllEvents;
        for (;;) {
            QCoreApplication::processEvents(dispatch);
            dispatch = QEventLoop::WaitForMoreEvents;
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
