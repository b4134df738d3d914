// What the port list shows of a Linux serial device, and what the panel tells the user about the
// devices that would not open. The system's directories are parameters, so tests bring fixtures.
#pragma once

#include <QString>
#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <QList>
#include <vector>

#include "link/PortAccess.h"
#endif

// A port as the list offers it.
struct PortEntry {
    QString path;            // what is opened and saved
    QString label;           // what the closed box shows
    QString adapter = {};    // what the system calls the device behind it, or empty
    QString stableName = {}; // its link under /dev/serial/by-id, which outlives a replug; or empty
};

#if defined(Q_OS_LINUX)
struct PortPlaces {
    QString byId = QStringLiteral("/dev/serial/by-id");
    QString sysfs = QStringLiteral("/sys");
};

PortEntry DescribePort(const QString& path, const PortPlaces& places);

struct RefusedPort {
    PortEntry port;
    PortAccess access; // Denied or Busy
    std::vector<PortHolder> holders;
};

// The device and why it did not open, in one line.
QString RefusalLine(const RefusedPort& refused);
// The devices that did not open, each with its reason, and what the user can do about them.
QString RefusalMessage(const QList<RefusedPort>& refused);
#endif
