#include "panel/Unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <utility>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "config/PyrmeldConfig.h"
#include "panel/ActuatorRows.h"
#include "panel/SettingRows.h"
#include "widgets/Picture.h"
#include "widgets/UpDown.h"
#include "widgets/WindowLook.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(StartOptions options) : options_(std::move(options)) {
    BuildWindow();
    ConnectHandlers();
    // The reader only wakes the wait in Transact; the reply itself is read from the slot.
    Port.SetReplyCallback([this] { QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection); });
    Port.SetInProcessPort(options_.inProcessPort);
    Port.SetGoneCallback([this] { QMetaObject::invokeMethod(this, [this] { LeaveGoneDevice(); }, Qt::QueuedConnection); });
    portReturn_ = new QTimer(this);
    portReturn_->setInterval(PortReturnMs);
    connect(portReturn_, &QTimer::timeout, this, &TForm1::TryPortAgain);
    Feed.Listen(Port, [this] { QMetaObject::invokeMethod(this, [this] { Feed.TakeHanded(); }, Qt::QueuedConnection); });
    FormCreate();
}

TForm1::~TForm1() { Port.ClosePort(); }

void TForm1::ConnectHandlers() {
    connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(&Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    connect(&Timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);

    connect(Config1, &QAction::triggered, this, [this] {
        if (TakingOver) TakingOver(false);
        Config1Click();
    });
    connect(N1, &QAction::triggered, this, &TForm1::N1Click);
    connect(N2, &QAction::triggered, this, &TForm1::N2Click);

    for (const auto& [button, handler] : commandButtons_)
        connect(button, &QPushButton::clicked, this, [this, handler] {
            if (TakingOver) TakingOver(false);
            (this->*handler)();
        });

    for (const SettingRow& row : SettingRows) connect(this->*row.spinner, &UpDown::Click, this, row.handler);

    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) == TabSheet4) TabSheet4Show();
    });
    connect(Image2, &Picture::Click, this, &TForm1::Image2Click);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A restore from the taskbar is not a new showing of the window.
    if (event->spontaneous()) return;
    showing_ = true;
    FormShow();
    showing_ = false;
    // Closed inside the showing (a signal while a start-up box waited), the window would be mapped
    // again by the rest of the showing: black, and deaf to a second signal.
    if (std::exchange(closeAfterShowing_, false)) QMetaObject::invokeMethod(this, &TForm1::close, Qt::QueuedConnection);
}

bool TForm1::event(QEvent* event) {
    // The window manager's frame is known once the window is first active; centred before, it
    // sat half a title bar low.
    if (event->type() == QEvent::WindowActivate && !centred_) {
        centred_ = true;
        CentreWindowOn(this, ScreenCentre());
    }
    return QMainWindow::event(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // An off sent now would be refused by the exchange under way, or find no port during a
    // reselection's pause; the close comes back when they are over.
    const bool driven = SomethingOwed() || (DrivingTheHeater && DrivingTheHeater());
    if (!closed_ && driven && CommandMustWait()) {
        closeHeld_ = true;
        event->ignore();
        return;
    }
    if (!closed_) {
        closed_ = true;
        Timer1.SetEnabled(false); // no poll may hold up the offs once the user has answered
        if (TakingOver) TakingOver(true);
        // Nobody may be left at the panel: an actuator switched on by hand is not left running
        // unasked, a STOP owed goes out, and what the heater did not confirm is not passed off as
        // done.
        if (ActuatorLeftOn() && !unattended_ && !Ask.ConfirmSwitchOff(LeftOnNames())) leftOn_ = {};
        if (!DeliverOwed()) Ask.TellOffUnanswered(OwedNames());
        FormClose();
    }
    event->accept();
}

void TForm1::CloseIfHeld() {
    if (!closeHeld_ || CommandMustWait()) return;
    closeHeld_ = false;
    close();
}

void TForm1::CloseUnattended() {
    unattended_ = true;
    // A dialog still open would hold the close until someone answers it; the question about an
    // actuator gets the safe answer.
    if (switchOffQuestion_) switchOffQuestion_->done(QMessageBox::Yes);
    for (auto* dialog : findChildren<QDialog*>())
        if (dialog->isVisible()) dialog->reject();
    if (showing_) closeAfterShowing_ = true;
    else close();
}

void TForm1::ReportOffUnanswered(const QString& names) {
    const QString text = QStringLiteral("Печката не потвърди: %1.\nВъзможно е още да работи: "
                                        "проверете я на място.")
                             .arg(names);
    if (unattended_) {
        std::fprintf(stderr, "pyrmeld: %s\n", qUtf8Printable(text));
        return;
    }
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text, QMessageBox::Ok, this);
    box.setObjectName("OffUnanswered");
    box.exec();
}

bool TForm1::AskSwitchOff(const QString& names) {
    QMessageBox question(QMessageBox::Question, QCoreApplication::applicationName(),
                         QStringLiteral("Ръчно включено: %1.\nДа се изключи ли, преди панелът да се затвори?")
                             .arg(names),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setObjectName("SwitchOffQuestion");
    question.setDefaultButton(QMessageBox::Yes);
    switchOffQuestion_ = &question;
    const int answer = question.exec();
    return answer != QMessageBox::No;
}

namespace {

// A vendor's own page when the build names one, otherwise the guide shipped with the program.
QUrl MenuPage(const QString& configured, const QString& guideSection) {
    if (!configured.isEmpty()) return QUrl(configured);
    const QString programDir = QCoreApplication::applicationDirPath();
    QUrl guide = QUrl::fromLocalFile(
        QDir::cleanPath(programDir + QLatin1Char('/') + QStringLiteral(PYRMELD_GUIDE_FROM_PROGRAM)));
    guide.setFragment(guideSection);
    return guide;
}

} // namespace

void TForm1::N1Click() {
    QDesktopServices::openUrl(MenuPage(QStringLiteral(PYRMELD_AUTHOR_URL), QStringLiteral("avtori")));
}

void TForm1::N2Click() {
    QDesktopServices::openUrl(MenuPage(QStringLiteral(PYRMELD_PRODUCT_URL), QString()));
}
