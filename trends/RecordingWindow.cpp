/*
 * Turns a readings file into a Recording and shows it in a chart window, or renders that window to
 * a PNG. RunRecording drives the whole path: LoadRecording yields the rows or an error text,
 * RecordingWindow sets the chart under a notice about skipped lines, and the picture branch grabs
 * the same window. DamageNotice words the skipped lines for the window, for the error of a file
 * with nothing usable, and for standard error.
 */
#include "trends/RecordingWindow.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <cstdio>

#include "common/SystemErrors.h"
#include "trends/TrendsChart.h"

namespace {

// A week is about 10 MB; a file many times that is no recording, and reading it whole would
// only eat the memory of the panel's live session.
constexpr qint64 LargestFile = 256 * 1024 * 1024;

} // namespace

// `error` is set only when nothing is returned. Damaged lines beside good rows are no failure:
// they stay counted in badLines for DamageNotice.
std::optional<Recording> LoadRecording(const QString& fileName, QString& error) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Файлът %1 не може да се отвори: %2").arg(fileName, SystemErrorInBulgarian(file.errorString()));
        return std::nullopt;
    }
    // Asked before readAll, which takes the whole file into memory.
    if (file.size() > LargestFile) {
        error = QStringLiteral("Файлът %1 е твърде голям за запис на показания.").arg(fileName);
        return std::nullopt;
    }
    // The parser gets a view into this array, so the array has to live through the call.
    const QByteArray bytes = file.readAll();
    Recording recording = ReadRecording(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (recording.Empty()) {
        error = bytes.trimmed().isEmpty()
                    ? QStringLiteral("Файлът %1 е празен.").arg(fileName)
                    : QStringLiteral("Във файла %1 няма нито един ред с показания. Това не е запис от "
                                     "Pyrmeld или е повреден изцяло.").arg(fileName);
        if (recording.badLines > 0) error += QLatin1Char(' ') + DamageNotice(recording);
        return std::nullopt;
    }
    return recording;
}

// With 5 bad lines of which 2, 7 and 9 were kept, the list reads "2, 7, 9, ...": the dots stand
// for lines counted but not kept.
QString DamageNotice(const Recording& recording) {
    if (recording.badLines == 0) return {};
    QStringList lines;
    for (std::size_t line : recording.firstBadLines) lines << QString::number(line);
    if (recording.badLines > recording.firstBadLines.size()) lines << QStringLiteral("...");
    const QString count = recording.badLines == 1 ? QStringLiteral("Пропуснат е 1 повреден ред")
                                                  : QStringLiteral("Пропуснати са %1 повредени реда").arg(recording.badLines);
    return count + QStringLiteral(" (") + (recording.badLines == 1 ? QStringLiteral("ред ") : QStringLiteral("редове ")) +
           lines.join(QStringLiteral(", ")) + QStringLiteral(").");
}

// The chart copies what it draws while it is built, so `recording` need not outlive this
// constructor.
RecordingWindow::RecordingWindow(const Recording& recording, const QString& fileName, QWidget* owner)
    : QWidget(owner, Qt::Window) {
    setObjectName("Recording");
    // Closing frees the window, so one with this attribute has to be made with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QFileInfo(fileName).fileName() + QStringLiteral(" - Графика"));
    resize(900, 560);
    Chart = new TrendsChart(recording, this);
    Notice = new QLabel(DamageNotice(recording), this);
    Notice->setObjectName("Damage");
    Notice->setWordWrap(true);
    Notice->setVisible(!Notice->text().isEmpty());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Notice);
    layout->addWidget(Chart, 1);
}

// An empty `picture` means an interactive run with errors in a message box; otherwise they go to
// standard error, so no dialog holds up the run.
int RunRecording(const QString& fileName, const QString& picture) {
    QString error;
    const auto recording = LoadRecording(fileName, error);
    if (!recording) {
        if (!picture.isEmpty()) std::fprintf(stderr, "pyrmeld: %s\n", qUtf8Printable(error));
        else QMessageBox::critical(nullptr, QStringLiteral("Графика"), error);
        return 1;
    }
    RecordingWindow window(*recording, fileName);
    // This window lives on the stack; deleting itself on close would destroy it twice.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    if (picture.isEmpty()) {
        window.show();
        return QApplication::exec();
    }
    if (recording->badLines > 0) std::fprintf(stderr, "pyrmeld: %s\n", qUtf8Printable(DamageNotice(*recording)));
    window.show();
    // Lets the pending layout and resize events through, so the chart has its real width before
    // its points are reduced to that width.
    QApplication::processEvents();
    window.Chart->ShowWholeSession();
    if (!window.grab().save(picture, "PNG")) {
        std::fprintf(stderr, "pyrmeld: cannot write %s\n", qUtf8Printable(picture));
        return 1;
    }
    return 0;
}
