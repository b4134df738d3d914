// SIGINT and SIGTERM close a window as its close button does, so the port is released and the
// choice saved. Does nothing where these signals do not exist.
#pragma once

class QWidget;

void CloseOnTerminationSignals(QWidget* window);
