#include "service/Protocol.h"

#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

#include "common/Readouts.h"
#include "common/SystemErrors.h"

namespace {

const QString ChartName = QStringLiteral("chart.png");

QString Escaped(const QString& text) { return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")); }

QString Volts(const std::optional<int>& hundredths) {
    return hundredths ? Readouts::HundredthsText(*hundredths, QLocale::system()) : QStringLiteral("—");
}

QString Degrees(const std::optional<int>& celsius) {
    return celsius ? QString::number(*celsius) : QStringLiteral("—");
}

QString Row(const QStringList& cells, const char* tag = "td") {
    QString row = QStringLiteral("<tr>");
    for (const QString& cell : cells) row += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), cell);
    return row + QStringLiteral("</tr>");
}

} // namespace

QString ProtocolHtml(const Protocol& protocol, double pageWidth) {
    const ProtocolFields& fields = protocol.fields;
    QString html = QStringLiteral(
        "<html><body><style>table { border-collapse: collapse; } td, th { border: 1px solid #888; "
        "padding: 3px; white-space: nowrap; } th { background: #ddd; }</style>");
    html += QStringLiteral("<h2>Сервизен протокол</h2>");
    html += QStringLiteral("<table width=\"100%\">");
    const std::pair<QString, QString> heads[] = {
        {QStringLiteral("Сервиз"), fields.workshop},
        {QStringLiteral("Техник"), fields.technician},
        {QStringLiteral("Клиент"), fields.customer},
        {QStringLiteral("Автомобил"), fields.vehicle},
        {QStringLiteral("Регистрационен номер"), fields.registration},
        {QStringLiteral("Сериен номер на отоплителя"), fields.serialNumber},
        {QStringLiteral("Дата и час"), QLocale(QLocale::Bulgarian).toString(protocol.at, QStringLiteral("dd.MM.yyyy HH:mm"))},
        {QStringLiteral("Програма"), QStringLiteral("Pyrmeld ") + protocol.version},
        {QStringLiteral("Порт"), protocol.port},
    };
    for (const auto& [name, value] : heads) html += Row({Escaped(name), Escaped(value)});
    html += QStringLiteral("</table>");

    html += QStringLiteral("<h3>Настройки на отоплителя (последно прочетени)</h3><table>");
    for (const auto& [name, value] : protocol.settings)
        html += Row({Escaped(name), value ? QString::number(*value) : QStringLiteral("—")});
    html += QStringLiteral("</table>");

    // Seven columns of names and figures kept on one line each: a smaller type fits them on A4.
    html += QStringLiteral("<h3>Проверка на съставните части</h3><table width=\"100%\" style=\"font-size: 7pt\">");
    html += Row({QStringLiteral("Съставна част"), QStringLiteral("U, V: преди /<br>най-ниско / след"),
                 QStringLiteral("Спад, V"), QStringLiteral("t, °C: преди /<br>след"),
                 QStringLiteral("Резултат"), QStringLiteral("Оценка"), QStringLiteral("Бележка")},
                "th");
    for (const ProtocolStep& step : protocol.steps) {
        const StepFigures& figures = step.result.figures;
        html += Row({Escaped(step.name),
                     QStringLiteral("%1 / %2 / %3").arg(Volts(figures.voltsBefore), Volts(figures.voltsLowest),
                                                        Volts(figures.voltsAfter)),
                     DipText(figures),
                     QStringLiteral("%1 / %2").arg(Degrees(figures.celsiusBefore), Degrees(figures.celsiusAfter)),
                     Escaped(OutcomeText(step.result)), Escaped(step.verdict),
                     Escaped(step.note)});
    }
    html += QStringLiteral("</table>");

    html += QStringLiteral("<h3>Пускане</h3><table>");
    html += Row({QStringLiteral("Събитие"), QStringLiteral("Време от СТАРТ, s"), QStringLiteral("Температура, °C")}, "th");
    for (const StartEvent& event : protocol.start.timeline)
        html += Row({Escaped(event.what), QString::number(event.seconds), Degrees(event.celsius)});
    html += QStringLiteral("</table><p>Резултат: %1. Оценка: %2. %3</p>")
                .arg(Escaped(OutcomeText(protocol.start.outcome, protocol.start.why)), Escaped(protocol.startVerdict),
                     Escaped(protocol.startNote));

    if (!protocol.chart.isNull())
        html += QStringLiteral("<h3>Напрежение и температура по време на проверката</h3>"
                               "<p><img src=\"%1\" width=\"%2\"></p>")
                    .arg(ChartName)
                    .arg(int(pageWidth));
    if (!fields.notes.isEmpty()) html += QStringLiteral("<h3>Бележки</h3><p>%1</p>").arg(Escaped(fields.notes));
    html += QStringLiteral("<br><br><table width=\"100%\" style=\"border: none\"><tr>"
                           "<td style=\"border: none\">Техник: ..............................</td>"
                           "<td style=\"border: none\">Клиент: ..............................</td></tr></table>");
    return html + QStringLiteral("</body></html>");
}

bool WriteProtocol(const QString& fileName, const Protocol& protocol, QString& error) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        error = SystemErrorInBulgarian(file.errorString());
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setTitle(QStringLiteral("Сервизен протокол"));
        writer.setCreator(QStringLiteral("Pyrmeld ") + protocol.version);
        QTextDocument document;
        // Laid out on the page itself, in points, so the tables take its whole width and the
        // names in them fit on one line.
        const QSizeF page = writer.pageLayout().paintRectPoints().size();
        document.setPageSize(page);
        QFont font = document.defaultFont();
        font.setPointSize(8);
        document.setDefaultFont(font);
        document.addResource(QTextDocument::ImageResource, QUrl(ChartName), protocol.chart);
        document.setHtml(ProtocolHtml(protocol, page.width() - 2 * document.documentMargin()));
        document.print(&writer);
    }
    if (file.error() != QFileDevice::NoError || !file.commit()) {
        error = SystemErrorInBulgarian(file.errorString());
        return false;
    }
    return true;
}
