// SIGINT and SIGTERM run `close` on the user-interface thread, so the window can release the port
// and save the choice as its close button does. Does nothing where these signals do not exist.
#pragma once

#include <functional>

class QObject;

void CloseOnTerminationSignals(QObject* context, std::function<void()> close);
