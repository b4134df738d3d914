/*
 * Describes Linux serial devices for the port list and words, in Bulgarian, why some did not open.
 * DescribePort resolves the path once, then looks the device up in sysfs for its adapter's name
 * and among the by-id links for a lasting one. RefusalMessage lists ports that carry such an
 * entry, one RefusalLine each, and adds advice for the kinds of refusal present.
 */
#include "common/SerialPorts.h"

#if defined(Q_OS_LINUX)
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace {

// Text read from the system is shown, never obeyed: one line, printable, short.
QString Printable(const QString& text) {
    QString line = text;
    // Unprintable characters become blanks first, so that simplified() folds them, line breaks
    // included, into single spaces before the cut to 60.
    for (QChar& c : line)
        if (!c.isPrint()) c = u' ';
    return line.simplified().left(60);
}

// A USB adapter's product name sits on the USB device, one or two levels above the tty's own
// device (usb-serial port, then interface; ACM: the interface). The walk stops there, so a device
// without a name of its own does not take the hub's.
QString AdapterName(const QString& device, const QString& sysfs) {
    const QString name = QFileInfo(device).fileName();
    // Resolved to the real directory, so that each parent path is one step up the device tree; for
    // a missing device it is empty and the loop does not run.
    QString dir = QFileInfo(sysfs + QStringLiteral("/class/tty/") + name + QStringLiteral("/device"))
                      .canonicalFilePath();
    for (int level = 0; level < 3 && !dir.isEmpty(); ++level, dir = QFileInfo(dir).path()) {
        // Only the USB device's own directory holds idVendor; the interface and port directories
        // below it are passed over.
        if (!QFileInfo::exists(dir + QStringLiteral("/idVendor"))) continue;
        QFile product(dir + QStringLiteral("/product"));
        return product.open(QIODevice::ReadOnly) ? Printable(QString::fromUtf8(product.read(256))) : QString();
    }
    return {};
}

QString StableName(const QString& device, const QString& byId) {
    // System is needed because a link to a character device does not count as a regular file.
    // Sorting by name settles which link wins when several lead to the device.
    const QFileInfoList links =
        QDir(byId).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    const auto link = std::ranges::find_if(links, [&](const QFileInfo& link) {
        return link.isSymLink() && link.canonicalFilePath() == device;
    });
    return link == links.end() ? QString() : link->absoluteFilePath();
}

QString DeviceName(const RefusedPort& refused) {
    const PortEntry& port = refused.port;
    // One arg() call fills both places, so a "%1" inside a name is not taken for a placeholder.
    return port.adapter.isEmpty() ? port.path : QStringLiteral("%1 (%2)").arg(port.path, port.adapter);
}

bool Any(const QList<RefusedPort>& refused, PortAccess access) {
    return std::ranges::any_of(refused, [&](const RefusedPort& port) { return port.access == access; });
}

} // namespace

PortEntry DescribePort(const QString& path, const PortPlaces& places) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString device = canonical.isEmpty() ? path : canonical;
    const QString dev = QStringLiteral("/dev/");
    // An unresolved path skips the by-id search: a dangling link resolves to an empty path too and
    // would match it.
    return {path, path.startsWith(dev) ? path.mid(dev.size()) : path, AdapterName(device, places.sysfs),
            canonical.isEmpty() ? QString() : StableName(canonical, places.byId)};
}

QString RefusalLine(const RefusedPort& refused) {
    if (refused.access == PortAccess::Denied)
        return QStringLiteral("%1: нямате права за достъп до него.").arg(DeviceName(refused));
    QStringList holders;
    for (const PortHolder& holder : refused.holders)
        holders << QStringLiteral("%1 (процес %2)")
                       .arg(Printable(QString::fromStdString(holder.command)), QString::number(holder.pid));
    // The holders may be unknown; the line then says only that another program uses the port.
    if (holders.isEmpty()) return QStringLiteral("%1: използва се от друга програма.").arg(DeviceName(refused));
    return QStringLiteral("%1: използва се от друга програма — %2.").arg(DeviceName(refused), holders.join(u", "));
}

QString RefusalMessage(const QList<RefusedPort>& refused) {
    QString message = QStringLiteral("Тези серийни устройства съществуват, но панелът не може да ги отвори:\n");
    for (const RefusedPort& port : refused) message += QStringLiteral("\n• ") + RefusalLine(port);
    if (Any(refused, PortAccess::Denied))
        message += QStringLiteral("\n\nДостъп до серийните устройства имат членовете на групата dialout. "
                                  "За да влезете в нея, изпълнете веднъж в терминал:\n\n"
                                  "    sudo usermod -aG dialout $USER\n\n"
                                  "после излезте от системата и влезте отново.");
    if (Any(refused, PortAccess::Busy))
        message += QStringLiteral("\n\nЗатворете програмата, която използва порта, и стартирайте панела отново.");
    return message;
}
#endif
