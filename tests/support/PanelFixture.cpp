/*
 * Builds the panel's windows for a test, redirects their settings and data to temporary folders,
 * and drives their polling by hand. A 20 ms timer closes modal dialogs from inside their own event
 * loops, which would otherwise block the test. CreateWindows must come before the methods that use
 * form.
 */
#include "support/PanelFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include "widgets/UpDown.h"

PanelFixture::PanelFixture() {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
    qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
    dialogWatcher_.setInterval(20);
    QObject::connect(&dialogWatcher_, &QTimer::timeout, [this] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            const QString name = dialog->objectName();
            dialogsSeen << (name.isEmpty() ? QString::fromLatin1(dialog->metaObject()->className()) : name);
            // Ends the dialog's own event loop with result 1, so the code that opened it carries
            // on.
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
    windows_ = MakeWindows(std::move(options));
    form = &windows_->Main();
    return *form;
}

std::unique_ptr<PanelWindows> PanelFixture::MakeWindows(StartOptions options) const {
    return std::make_unique<PanelWindows>(std::move(options));
}

void PanelFixture::ShowWithoutPolling() {
    form->show();
    // After show, because start-up runs there; from here ticks come only from direct calls.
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
    // Cleared with the windows, as it pointed into them.
    form = nullptr;
}

QSettings PanelFixture::SavedSettings() const {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Pyrmeld"),
                     QStringLiteral("Pyrmeld"));
}

// The leading :: picks the free function; without it the method would find itself.
std::set<QString> PanelFixture::EnabledCommandControls() const { return ::EnabledCommandControls(*form); }

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

void When(QObject* context, std::function<bool()> holds, std::function<void()> act) {
    // As a child of the context, the timer is deleted with it and cannot fire on a dead object.
    auto* watch = new QTimer(context);
    QObject::connect(watch, &QTimer::timeout, watch, [=] {
        if (!holds()) return;
        // Stopped before acting: if the action runs an event loop, the watch would fire again
        // inside it.
        watch->stop();
        act();
    });
    watch->start(5);
}
