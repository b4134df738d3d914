/*
 * Shows the live chart and the exchange monitor on two tabs and refreshes the one in front from
 * the session history every 500 ms while the timer runs. Present starts that timer and hiding the
 * window stops it. The pages' save buttons all lead to Save, and the open button loads a recording
 * into a window of its own. Dialogs and questions go through replaceable function members, which
 * the constructor fills with the real ones. Size and place are read once, on the first Present,
 * and written back on hiding or destruction.
 */
#include "trends/TrendsWindow.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/SettingsStore.h"
#include "common/WholeFile.h"
#include "session/SessionHistory.h"
#include "trends/ExchangeMonitor.h"
#include "trends/RecordingWindow.h"
#include "trends/SessionCsv.h"
#include "trends/TrendsChart.h"
#include "widgets/ReplaceQuestion.h"

namespace {

const QString GeometryValue = QStringLiteral("TrendsGeometry");
// Often enough to look live, seldom enough to cost nothing beside the poll cycle.
constexpr int RefreshMs = 500;

} // namespace

TrendsWindow::TrendsWindow(const SessionHistory& history, QWidget* owner)
    : QWidget(owner, Qt::Window), history_(history) {
    setObjectName("Trends");
    setWindowTitle(QStringLiteral("Графика"));
    resize(900, 560);

    Chart = new TrendsChart(history, this);
    Monitor = new ExchangeMonitor(history, this);
    Pages = new QTabWidget(this);
    Pages->addTab(Chart, QStringLiteral("Графика"));
    Pages->addTab(Monitor, QStringLiteral("Обмен"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Pages);

    SaveDialog = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(this, QString(), suggested, QStringLiteral("CSV (*.csv)"));
    };
    OpenDialog = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("CSV (*.csv);;* (*)"));
    };
    ShowError = [this](const QString& error) {
        QMessageBox::critical(this, QStringLiteral("Графика"), error);
    };
    ConfirmReplace = [this](const QString& fileName) { return AskReplace(this, fileName); };
    connect(Chart->SaveButton, &QPushButton::clicked, this, [this] { Save(true); });
    connect(Chart->OpenButton, &QPushButton::clicked, this, &TrendsWindow::OpenRecording);
    connect(Monitor->SaveButton, &QPushButton::clicked, this, [this] { Save(false); });
    // The page behind is not refreshed by the timer, so a switch of tabs brings it up to date at
    // once instead of up to 500 ms later.
    connect(Pages, &QTabWidget::currentChanged, this, [this] { Refresh(); });

    // Only the period is set here; the timer starts in Present, so a window never presented does
    // no polling.
    refresh_.setInterval(RefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &TrendsWindow::Refresh);
}

TrendsWindow::~TrendsWindow() {
    // By the time the QWidget destructor hides the window, hideEvent of this class can no longer
    // be reached, so a window still visible stores its geometry here. A hidden one did so in
    // hideEvent.
    if (isVisible()) KeepGeometry();
}

void TrendsWindow::Present() {
    // Restoring on the first call only keeps a later Present from moving a window the user has
    // since placed. With nothing stored, the byte array is empty, restoreGeometry changes nothing
    // and the constructor's 900 by 560 stays.
    if (!placed_) {
        placed_ = true;
        if (const auto registry = SettingsStore::Open())
            restoreGeometry(registry->value(GeometryValue).toByteArray());
    }
    show();
    raise();
    activateWindow();
    refresh_.start();
    Refresh();
}

void TrendsWindow::hideEvent(QHideEvent* event) {
    KeepGeometry();
    refresh_.stop();
    QWidget::hideEvent(event);
}

void TrendsWindow::Refresh() {
    if (Pages->currentWidget() == Chart)
        Chart->Refresh();
    else
        Monitor->Refresh();
}

void TrendsWindow::Save(bool readings) {
    // Minutes are the finest part, without a colon, which Windows forbids in file names: at 14:05
    // the stamp ends in "1405".
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm"));
    const QString suggested = (readings ? QStringLiteral("показания-") : QStringLiteral("обмен-")) + stamp + ".csv";
    const QString typed = SaveDialog(suggested);
    if (typed.isEmpty()) return;
    const QString fileName = WithExtension(typed, QStringLiteral(".csv"));
    // An unchanged name was already confirmed in the file dialog. A changed one, such as "run"
    // become "run.csv", may hit a file the dialog never asked about.
    if (fileName != typed && QFileInfo::exists(fileName) && !ConfirmReplace(fileName)) return;
    QString error;
    const bool written = readings ? SessionCsv::WriteReadings(history_, fileName, error)
                                  : SessionCsv::WriteExchanges(history_, fileName, error);
    if (!written) ShowError(error);
}

void TrendsWindow::OpenRecording() {
    const QString fileName = OpenDialog();
    if (fileName.isEmpty()) return;
    QString error;
    const auto recording = LoadRecording(fileName, error);
    if (!recording) return ShowError(error);
    // The main window's, so it closes with the panel and not with this one.
    auto* window = new RecordingWindow(*recording, fileName, parentWidget() ? parentWidget() : this);
    window->show();
}

void TrendsWindow::KeepGeometry() const {
    // Until Present has restored the stored geometry, saving would overwrite it with the default
    // one.
    if (!placed_) return;
    if (const auto registry = SettingsStore::Open()) {
        registry->setValue(GeometryValue, saveGeometry());
        // Writes the value out now rather than at a later pass of the event loop, which may not
        // come when the program is closing.
        registry->sync();
    }
}
