/*
 * Writes a set of settings with nobody at the panel and turns the result into printed lines and an
 * exit status. A repeating timer looks until WhyNotWrite has no objection or the patience runs
 * out; then the backup, the write and the report follow in one go. Giving up or failing to back up
 * exits at once with SomeDiffer, while a finished write leaves the exit to
 * ExitOnceOwedIsDelivered.
 */
#include "service/SettingsWriteCommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include "control/HeaterControl.h"
#include "control/SettingsReport.h"
#include "link/SettingRanges.h"
#include "service/SettingsBackup.h"
#include "service/UnattendedEnd.h"

QStringList TransferLines(const std::array<int, SettingCount>& wanted, const SettingTransfers& transfers) {
    QStringList lines;
    for (const SettingRange& range : SettingRanges) {
        const std::size_t setting = IndexOf(range.setting);
        const SettingTransfer& transfer = transfers[setting];
        const QString start = SettingsReport::LineOf(range.setting, wanted[setting]);
        // Tested before the plain mismatch, which would also fit: a factory setting wanted at 20
        // and kept at 18 should read as unchangeable, not just as different.
        if (transfer.factoryOnly && transfer.kept && !transfer.Matches(wanted[setting]))
            lines << start + QStringLiteral(": фабрична настройка, не се променя (в печката %1)").arg(*transfer.kept);
        else if (transfer.Matches(wanted[setting]))
            lines << start + QStringLiteral(": съвпада");
        else if (transfer.kept)
            lines << start + QStringLiteral(": печката запази %1").arg(*transfer.kept);
        else
            lines << start + (transfer.written ? QStringLiteral(": записано, не е прочетено обратно")
                                               : QStringLiteral(": печката не отговори"));
    }
    if (!transfers.stored)
        lines << QStringLiteral("Печката не потвърди запазването: стойностите са записани, но не са запазени и "
                                "няма да останат след изключване.");
    return lines;
}

void WriteSettingsWhenConnected(HeaterControl& control, const std::array<int, SettingCount>& values, int patienceMs) {
    auto* look = new QTimer(control.Context());
    // Shared with the lambda because this function returns before the first look; `values` is
    // copied for the same reason, while `control` is held by reference and must outlive the timer.
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(look, &QTimer::timeout, control.Context(), [&control, values, patienceMs, look, waited] {
        // Running out of patience wins even if the heater has become ready by this look.
        const bool gaveUp = waited->elapsed() > patienceMs;
        if (!gaveUp && !WhyNotWrite(control).isEmpty()) return;
        // Stopped before the work, so no later tick can start a second write; deleted later
        // because its own signal is still being handled.
        look->stop();
        look->deleteLater();
        if (gaveUp) {
            PrintLine(QStringLiteral("Печката не отговаря; нищо не е записано."));
            QCoreApplication::exit(SomeDiffer);
            return;
        }
        const SettingsBackup backup = BackUpSettings(control);
        if (!backup.saved) {
            PrintLine(QStringLiteral("Досегашните настройки на печката не са запазени: %1; нищо не е записано.")
                          .arg(backup.error));
            QCoreApplication::exit(SomeDiffer);
            return;
        }
        PrintLine(QStringLiteral("Досегашните настройки на печката са запазени в ") + backup.fileName);
        const SettingTransfers transfers = control.WriteStoreReadBack(values);
        for (const QString& line : TransferLines(values, transfers)) PrintLine(line);
        // Success needs the values confirmed by the transfer, not merely sent.
        ExitOnceOwedIsDelivered(control, transfers.AllConfirmed(values) ? AllMatch : SomeDiffer);
    });
    look->start(UnattendedLookMs);
}
