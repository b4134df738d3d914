#include "PanelFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include "UpDown.h"

const std::set<QString> AllButTurbineIgnition{
    "Button1", "Button2", "Button3",  "Button4",  "Button9", "Button10", "Button15", "Button16", "Button7",
    "Button8", "Button11", "Button12", "UpDown1", "UpDown4", "UpDown5",  "UpDown3",  "UpDown6",  "UpDown2"};
const std::set<QString> SettingSpinners{"UpDown1", "UpDown4", "UpDown5", "UpDown3", "UpDown6"};

std::set<QString> With(std::set<QString> names, std::initializer_list<QString> more) {
    names.insert(more);
    return names;
}

PanelFixture::PanelFixture() {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
    dialogWatcher_.setInterval(20);
    QObject::connect(&dialogWatcher_, &QTimer::timeout, [this] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            const QString name = dialog->objectName();
            dialogsSeen << (name.isEmpty() ? QString::fromLatin1(dialog->metaObject()->className()) : name);
            dialog->done(1);
        }
    });
    dialogWatcher_.start();
}

PanelFixture::~PanelFixture() = default;

TForm1& PanelFixture::CreateWindows(const QStringList& ports, const QString& preferred) {
    StartOptions options = startOptions;
    options.extraPorts = ports;
    options.preferredPort = preferred;
    options.systemPorts = [] { return QStringList{}; };
    windows_.reset(); // one set of windows at a time: the program-wide pointers are theirs
    windows_ = std::make_unique<ProgramWindows>(std::move(options));
    form = &windows_->Main();
    return *form;
}

void PanelFixture::ShowWithoutPolling() {
    form->show();
    form->Timer1.SetEnabled(false);
}

bool PanelFixture::ShowAndConnect() {
    ShowWithoutPolling();
    form->Timer1Timer();
    return form->Connected;
}

void PanelFixture::CloseWindow() { form->close(); }

void PanelFixture::DestroyWindows() {
    windows_.reset();
    form = nullptr;
}

QSettings PanelFixture::SavedSettings() const {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Pyrmeld"),
                     QStringLiteral("Pyrmeld"));
}

std::set<QString> PanelFixture::EnabledCommandControls() const {
    std::set<QString> names;
    // Only the main window's own: the dialogs it owns have a Button1 too.
    for (QWidget* control : form->centralWidget()->findChildren<QWidget*>())
        if ((qobject_cast<QPushButton*>(control) || qobject_cast<UpDown*>(control)) && control->isEnabled())
            names.insert(control->objectName());
    return names;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}
