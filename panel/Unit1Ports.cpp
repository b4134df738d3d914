#include <QComboBox>
#include <QCoreApplication>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "link/NetAddress.h"
#include "link/PortUnit.h"
#include "panel/Unit1.h"
#include "panel/Unit2.h"
#include "panel/Unit4.h"

namespace {

const QString PortValue = QStringLiteral("Port");
#if defined(Q_OS_LINUX)
// Beside the device path: the adapter's name under /dev/serial/by-id, which a replug keeps.
const QString PortByIdValue = QStringLiteral("PortById");
#endif

#if !defined(Q_OS_WIN)
// The serial devices of this system that could be the heater's line, in natural order.
QStringList SystemSerialDevices() {
#if defined(Q_OS_MACOS)
    const QStringList patterns{QStringLiteral("cu.*")};
#else
    const QStringList patterns{QStringLiteral("ttyS*"), QStringLiteral("ttyUSB*"),
                               QStringLiteral("ttyACM*"), QStringLiteral("ttyAMA*"),
                               QStringLiteral("rfcomm*")};
#endif
    QStringList devices;
    for (const QString& pattern : patterns) {
        QStringList names = QDir(QStringLiteral("/dev")).entryList({pattern}, QDir::System);
        QCollator natural;
        natural.setNumericMode(true);
        std::sort(names.begin(), names.end(), natural);
        for (const QString& name : names) devices << QStringLiteral("/dev/") + name;
    }
    return devices;
}
#endif

bool IsNetworkAddress(const QString& name) { return ReadNetAddress(name.toStdString()).address.has_value(); }

} // namespace

QStringList TForm1::PortCandidates() const {
    QStringList names;
#if defined(Q_OS_WIN)
    for (int number = 1; number <= 255; ++number) names << QStringLiteral("COM%1").arg(number);
#else
    names = options_.systemPorts ? options_.systemPorts() : SystemSerialDevices();
#endif
    for (const QString& extra : options_.extraPorts)
        if (!names.contains(extra)) names << extra;
    // A heater on the network cannot be found by looking: the one saved is offered again.
    if (SettingsRegistry) {
        const QString saved = SettingsRegistry->value(PortValue).toString();
        if (IsNetworkAddress(saved) && !names.contains(saved)) names << saved;
    }
    if (!options_.inProcessPort.name.empty()) names << QString::fromStdString(options_.inProcessPort.name);
    return names;
}

void TForm1::ListPorts() {
    Form2->ComboBox1->clear();
#if defined(Q_OS_LINUX)
    refused_.clear();
#endif
    for (const QString& name : PortCandidates()) ProbePort(name);
}

void TForm1::ProbePort(const QString& name) {
    // Always there; the system has no device by its name to ask about. A network address is only
    // tried by connecting, which the list does not wait for.
    if (name.toStdString() == options_.inProcessPort.name || IsNetworkAddress(name)) {
        Form2->AddPort({name, name});
        return;
    }
#if defined(Q_OS_LINUX)
    const std::string path = name.toStdString();
    const PortAccess access = options_.probe(path);
    // A name with nothing behind it is no news: /dev has ttyS names for UARTs that are not there.
    if (access == PortAccess::Absent || access == PortAccess::Failed) return;
    const PortEntry port = DescribePort(name, options_.portPlaces);
    if (access == PortAccess::Free)
        Form2->AddPort(port);
    else
        refused_.append({port, access, access == PortAccess::Busy ? PortHolders(path) : std::vector<PortHolder>{}});
#else
    if (CanOpenExclusively(name.toStdString())) Form2->AddPort({name, name});
#endif
}

void TForm1::ExplainRefusedPorts() {
#if defined(Q_OS_LINUX)
    if (refused_.isEmpty()) return;
    if (Form2->ComboBox1->count() > 0) {
        for (const RefusedPort& port : refused_)
            std::fprintf(stderr, "pyrmeld: %s\n", qUtf8Printable(RefusalLine(port)));
        return;
    }
    const QString message = RefusalMessage(refused_);
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Недостъпни портове"), message, QMessageBox::Ok, this);
    box.setObjectName("RefusedPorts");
    // So the command can be copied into a terminal.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
#endif
}

bool TForm1::SelectPreferredPort() {
    return !options_.preferredPort.isEmpty() &&
           Form2->SelectPort(TForm2::PathRole, options_.preferredPort, Qt::MatchExactly);
}

bool TForm1::LoadSavedPort(QString& error) {
    error.clear();
#if defined(Q_OS_LINUX)
    const QString stableName = SettingsRegistry->value(PortByIdValue).toString();
    if (!stableName.isEmpty() && Form2->SelectPort(TForm2::StableNameRole, stableName, Qt::MatchExactly))
        return true;
#endif
    const QVariant saved = SettingsRegistry->value(PortValue);
    if (saved.isValid() && saved.typeId() != QMetaType::QString) {
        error = QStringLiteral("Invalid data type for '%1'").arg(PortValue);
        return false;
    }
    const QString port = saved.toString();
    if (port.isEmpty()) return false;
    return Form2->SelectPort(TForm2::PathRole, port, Qt::MatchFixedString);
}

void TForm1::SavePort() {
    if (Form2->ComboBox1->count() == 0 || !SettingsRegistry) return;
    SettingsRegistry->setValue(PortValue, Form2->SelectedPort());
#if defined(Q_OS_LINUX)
    if (const QString stableName = Form2->SelectedStableName(); stableName.isEmpty())
        SettingsRegistry->remove(PortByIdValue);
    else
        SettingsRegistry->setValue(PortByIdValue, stableName);
#endif
    SettingsRegistry->sync();
}

void TForm1::LeaveGoneDevice() {
    // Closed by hand or taken again meanwhile.
    if (!Port.PortOpen() || !Port.DeviceGone()) return;
    const std::string name = Port.OpenName();
    // Once for each loss: a port taken again whose heater has not answered since (a network
    // address whose server still refuses) is the same loss, not another.
    if (!(reopened_ && !Connected)) Feed.DeviceGone();
    reopened_ = false;
    Port.ClosePort();
    ShowNoConnection();
    // A pseudo-terminal's number is handed to the next one opened, another program's terminal
    // perhaps: it is never the same device again. A link to one (a bridge's) is made anew.
    if (name.starts_with("/dev/pts/")) return;
    goneName_ = name;
    goneStableName_ = Form2->SelectedPort().toStdString() == goneName_ ? Form2->SelectedStableName() : QString();
    portReturn_->start();
}

void TForm1::TryPortAgain() {
    // Closed, or a port opened meanwhile by other means: that one is the user's now.
    if (closed_ || goneName_.empty() || Port.PortOpen()) {
        goneName_.clear();
        portReturn_->stop();
        return;
    }
    if (CommandMustWait()) return;
    std::string path = goneName_;
#if defined(Q_OS_LINUX)
    // ttyUSB0 may come back as ttyUSB1, and another adapter as ttyUSB0: where the adapter's by-id
    // link is known, it alone says where the adapter is now.
    if (!goneStableName_.isEmpty()) {
        const QFileInfo link(goneStableName_);
        if (!link.exists()) return;
        path = link.canonicalFilePath().toStdString();
    }
#endif
    if (!Port.OpenPort(path)) return;
    reopened_ = true;
    portReturn_->stop();
    // What this heater was owed it is still owed under its new name.
    if (owedPort_ == goneName_) owedPort_ = path;
    goneName_.clear();
    // The connect sequence at once, not at the poll's next tick; but a network port is only
    // connecting now, and the next tick finds its heater, or finds it gone again unheard.
    if (Timer1.Enabled() && !IsNetworkName(path)) Timer1Timer();
}

void TForm1::Config1Click() {
    if (closed_) return;
    const int reselection = ++reselections_;
    Timer1.SetEnabled(false);
    Form2->exec();
    // Whatever is chosen now ends the wait for a vanished device; what its heater is owed cannot
    // reach it, and is never sent to the next heater.
    if (!goneName_.empty()) {
        if (SomethingOwed() && owedPort_ == goneName_) Ask.TellOffUnanswered(OwedNames());
        goneName_.clear();
        portReturn_->stop();
    }
    reopened_ = false;
    // What this heater is owed is delivered before its port closes, never to the next heater.
    if (OwedHere() && !DeliverOwed()) Ask.TellOffUnanswered(OwedNames());
    Port.ClosePort();
    // Half a second with the port closed, events still flowing, so the adapter settles first.
    ++reselectionPauses_;
    for (int pause = 0; pause < 5; ++pause) {
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
    QCoreApplication::processEvents();
    --reselectionPauses_;
    // A reselection started during the pause has opened the port chosen last; a closed window
    // wants no port at all.
    if (reselection != reselections_) {
        CloseIfHeld();
        return;
    }
    if (closed_) return;
    const bool failed = Form2->ComboBox1->count() > 0 && !Port.OpenPort(Form2->SelectedPort().toStdString());
    // A close that waited for the pause sends its offs on the port just opened, before any dialog.
    CloseIfHeld();
    if (closed_) return;
    if (failed) {
        Form4->exec();
        // A termination signal closes it and the window with it.
        if (closed_) return;
        ShowNoConnection();
    }
    Timer1.SetEnabled(true);
}
