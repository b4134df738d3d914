// The network port: a heater behind tcp:// or rfc2217:// (link/NetAddress.h), one more back end
// under PortUnit.
#pragma once

#include <memory>
#include <string>

#include "link/SerialDevice.h"

// The device at once, without connecting: its reader connects, so the window never waits for a
// name to resolve or a host to answer. A refused, failed or lost connection ends its reads as a
// vanished device's do. Null only for a malformed address.
std::unique_ptr<SerialDevice> OpenNetworkDevice(const std::string& name);
