/*
 * Ends a panel command that runs without anyone at the window. The exit code is settled by a timer
 * that keeps asking the form whether it still owes the heater anything, until nothing is left or
 * the patience runs out. A separate check turns a port that is not open into a sentence for the
 * user, with a finer reason on Linux.
 */
#include "service/UnattendedEnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "panel/Unit1.h"

#if defined(Q_OS_LINUX)
#include "common/SerialPorts.h"
#include "link/PortAccess.h"
#endif

void PrintLine(const QString& line) {
    std::fputs(qUtf8Printable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void ExitOnceOwedIsDelivered(TForm1& form, int status) {
    auto* look = new QTimer(&form);
    // Shared because the lambda is copied into the connection and outlives this function.
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    const auto check = [&form, status, look, waited] {
        if (form.SomethingOwed() && waited->elapsed() < OwedPatienceMs) {
            // The record resends what is owed itself; here only a heater between exchanges helps.
            if (!form.CommandMustWait()) form.DeliverOwed();
            // Asked again because DeliverOwed may settle everything at once; the exit then follows
            // without another tick.
            if (form.SomethingOwed()) return;
        }
        look->stop();
        look->deleteLater();
        if (form.SomethingOwed()) {
            std::fprintf(stderr, "pyrmeld: печката не потвърди за %d s: %s; проверете я на място.\n",
                         OwedPatienceMs / 1000, qUtf8Printable(form.OwedNames()));
            QCoreApplication::exit(1);
            return;
        }
        QCoreApplication::exit(status);
    };
    QObject::connect(look, &QTimer::timeout, &form, check);
    look->start(LookMs);
    // The first look is immediate, so with nothing owed the exit costs no timer interval. The
    // event loop must already be running, as QCoreApplication::exit has no effect before it.
    check();
}

QString WhyPortNotOpen(const TForm1& form, const QString& port) {
    // A form holding some other port open still counts as not having this one.
    if (form.Port.PortOpen() && form.Port.OpenName() == port.toStdString()) return {};
    const QString start = QStringLiteral("Портът %1 не се отваря: ").arg(port);
#if defined(Q_OS_LINUX)
    const std::string path = port.toStdString();
    switch (const PortAccess access = ProbeAccess(path)) {
    case PortAccess::Absent:
        return start + QStringLiteral("няма такова устройство.");
    case PortAccess::Denied:
    case PortAccess::Busy: {
        // Holders are looked up only for a busy port; a denied one passes an empty list.
        const std::vector<PortHolder> holders = access == PortAccess::Busy ? PortHolders(path) : std::vector<PortHolder>{};
        return QStringLiteral("Портът не се отваря: ") + RefusalLine({{port, port}, access, holders});
    }
    case PortAccess::Free:
    case PortAccess::Failed:
        break;
    }
#endif
    return start + QStringLiteral("системата не го дава.");
}
