// SIGINT and SIGTERM run `close` on the user-interface thread, so the window can release the port
// and save the choice as its close button does. Does nothing where these signals do not exist.
// A later window calls it again for itself once the one before is gone.
#pragma once

#include <functional>

class QObject;

void CloseOnTerminationSignals(QObject* context, std::function<void()> close);
