#include "panel/Screenshot.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDialog>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "panel/Unit1.h"
#include "panel/Unit2.h"

namespace {

constexpr int SettleMs = 400;   // lets the first readings and the blink settle on screen
constexpr int GiveUpMs = 5000;

class ScreenshotTaker : public QObject {
public:
    ScreenshotTaker(TForm1& form, QString fileName, int page, QString requiredPort)
        : QObject(&form), form_(form), fileName_(std::move(fileName)), page_(page),
          requiredPort_(std::move(requiredPort)), deadline_(GiveUpMs) {
        connect(&tick_, &QTimer::timeout, this, &ScreenshotTaker::Check);
        tick_.start(50);
    }

private:
    void Check() {
        if (result_) {
            // Deciding may happen before the event loop runs; ending must wait for it.
            tick_.stop();
            QCoreApplication::exit(*result_);
            return;
        }
        if (AnswerDialog()) return;
        if (Settled()) return Finish(Render());
        if (deadline_.hasExpired()) GiveUp();
    }

    // A dialog in the way is noted as the reason, should no picture come.
    bool AnswerDialog() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return false;
        const auto* text = dialog->findChild<QLabel*>();
        problem_ = text ? text->text() : dialog->windowTitle();
        dialog->done(1);
        return true;
    }

    bool Settled() {
        const bool filledIn = form_.Connected && !form_.Busy;
        if (filledIn && !readySince_.isValid()) readySince_.start();
        // Taken while the blinking product label is lit, so the picture shows the whole window.
        return filledIn && readySince_.elapsed() >= SettleMs && !form_.LabelPyrmeld->isHidden();
    }

    void GiveUp() {
        // A silent heater still gives a picture of the no-connection state, on the port asked for.
        const QString port = Form2->SelectedPort();
        if (form_.Port.PortOpen() && problem_.isEmpty() && (requiredPort_.isEmpty() || port == requiredPort_))
            return Finish(Render());
        if (problem_.isEmpty())
            problem_ = form_.Port.PortOpen() ? QStringLiteral("opened %1 instead of %2").arg(port, requiredPort_)
                                             : QStringLiteral("no port open");
        std::fprintf(stderr, "pyrmeld: no picture taken, the panel did not connect: %s\n",
                     qPrintable(problem_));
        Finish(1);
    }

    int Render() {
        form_.PageControl1->setCurrentIndex(page_ - 1);
        if (!form_.grab().save(fileName_, "PNG")) {
            std::fprintf(stderr, "pyrmeld: cannot write %s\n", qPrintable(fileName_));
            return 1;
        }
        return 0;
    }

    void Finish(int result) {
        result_ = result;
        form_.close();
    }

    TForm1& form_;
    QString fileName_;
    int page_;
    QString requiredPort_;
    QTimer tick_;
    QDeadlineTimer deadline_;
    QElapsedTimer readySince_;
    QString problem_;
    std::optional<int> result_;
};

} // namespace

void ScreenshotWhenReady(TForm1& form, const QString& fileName, int page, const QString& requiredPort) {
    QApplication::setQuitOnLastWindowClosed(false);
    new ScreenshotTaker(form, fileName, page, requiredPort);
}
