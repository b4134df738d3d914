// `pyrmeld --check FILE.pdf`: the whole check with nobody at the panel, and its protocol.
#pragma once

#include <QString>
#include <optional>

#include "service/Protocol.h"

class HeaterControl;
class ServiceWindow;

// Once the heater is reached (or after `patienceMs` without), runs the four steps (each for
// `seconds` when given, else as set) and the start test, saves the protocol as `fileName` and
// exits the event loop: 0 when every step was carried out and confirmed, 1 otherwise.
// The protocol's fields are `fields`, the window's kept ones not reused unasked.
void RunCheckUnattended(HeaterControl& control, ServiceWindow& window, const QString& fileName, std::optional<int> seconds,
                        const ProtocolFields& fields, int patienceMs);
