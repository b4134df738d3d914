#include "service/Protocol.h"

#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <memory>

#include "common/Readouts.h"
#include "common/SettingUnits.h"
#include "common/SystemErrors.h"
#include "link/SettingRanges.h"

namespace {

const QString ChartName = QStringLiteral("chart.png");
constexpr int FontPoints = 8;
// The document is laid out at the writer's resolution: at 72 dots an inch a pixel is a point.
constexpr int PointsPerInch = 72;
// Layouts tried before the protocol is written as it stands, should the toolkit not move what
// was moved; two or three do.
constexpr int MostPasses = 12;
// Kept under the text of each page for its number.
constexpr double FootPoints = 2.5 * FontPoints;

QString Escaped(const QString& text) { return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")); }

QString Volts(const std::optional<int>& hundredths) {
    return hundredths ? Readouts::HundredthsText(*hundredths, QLocale::system()) : QStringLiteral("—");
}

QString Degrees(const std::optional<int>& celsius) {
    return celsius ? QString::number(*celsius) : QStringLiteral("—");
}

QString Row(const QStringList& cells, const char* tag = "td", std::initializer_list<int> percents = {}) {
    QString row = QStringLiteral("<tr>");
    auto percent = percents.begin();
    for (const QString& cell : cells) {
        const QString width = percent == percents.end() ? QString() : QStringLiteral(" width=\"%1%\"").arg(*percent++);
        row += QStringLiteral("<%1%2>%3</%1>").arg(QLatin1String(tag), width, cell);
    }
    return row + QStringLiteral("</tr>");
}

// A table across the whole text width, its columns the shares `percents` of it; whatever is
// longer than its cell wraps inside it. The first row is the heading when `headed`.
QString Table(const std::vector<QStringList>& rows, std::initializer_list<int> percents, bool headed = true) {
    QString table = QStringLiteral("<table width=\"100%\">");
    for (std::size_t line = 0; line < rows.size(); ++line)
        table += line == 0 ? Row(rows[line], headed ? "th" : "td", percents) : Row(rows[line]);
    return table + QStringLiteral("</table>");
}

QString Named(const QStringList& names) { return names.join(QStringLiteral(", ")); }

// Where each line of the document falls, by the pages the layout broke it into.
class Pages {
public:
    // Lays the whole document out first: the toolkit lays out as far as asked, and a paragraph
    // not laid out yet has no lines.
    explicit Pages(const QTextDocument& document) : document_(document), height_(document.pageSize().height()) {
        document.pageCount();
    }

    int OfLine(const QTextBlock& block, int line) const { return Of(Top(block, line)); }
    bool Across(const QTextBlock& block, int line) const {
        return Of(Top(block, line) + block.layout()->lineAt(line).height()) != OfLine(block, line);
    }
    // From the line's top to a little under the next page's top.
    double DownToNextPage(const QTextBlock& block, int line) const {
        return (OfLine(block, line) + 1) * height_ + Headroom - Top(block, line);
    }

private:
    double Top(const QTextBlock& block, int line) const {
        const double top = document_.documentLayout()->blockBoundingRect(block).top();
        return line < block.layout()->lineCount() ? top + block.layout()->lineAt(line).y() : top;
    }
    static constexpr double Headroom = 4;
    // A foot on the page's edge is still on it.
    int Of(double y) const { return int(std::floor((y - 0.01) / height_)); }

    const QTextDocument& document_;
    double height_;
};

// The page on which the first of what a heading heads ends: its paragraph's first line, or the
// whole first row of a table, the row that names the columns.
int PageOfFirstEnd(const Pages& pages, const QTextBlock& next) {
    const QTextTable* table = QTextCursor(next).currentTable();
    if (!table) return pages.OfLine(next, 0);
    int page = pages.OfLine(next, 0);
    for (int column = 0; column < table->columns(); ++column) {
        const QTextBlock last = table->cellAt(0, column).lastCursorPosition().block();
        page = std::max(page, pages.OfLine(last, std::max(0, last.layout()->lineCount() - 1)));
    }
    return page;
}

// A heading left last on its page, or above a table whose first row the page breaks, goes over to
// the next, to stand with what it heads.
bool KeepHeadingsWithWhatFollows(QTextDocument& document) {
    const Pages pages(document);
    bool moved = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // One already moved stays where it is, even if what follows is taller than a page.
        if (format.headingLevel() == 0 || format.pageBreakPolicy() == QTextFormat::PageBreak_AlwaysBefore ||
            !block.next().isValid() || PageOfFirstEnd(pages, block.next()) == pages.OfLine(block, 0))
            continue;
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(block).setBlockFormat(format);
        moved = true;
    }
    return moved;
}

// Now and then the toolkit leaves a paragraph's first line across a page's foot, and it draws a
// paragraph's last line above a page's top again on that page, hidden by the clip yet in the
// file's text, found twice by a search or a copy. So a paragraph starting across a foot is moved
// down to the next page, and one the page breaks is split there, its second part as far down as
// the layout had put its lines. Margins, not page breaks, as a break in a table's cell leaves no
// room for what follows the table.
bool KeepLinesWithinPages(QTextDocument& document) {
    const Pages pages(document);
    std::vector<std::pair<int, double>> moves, splits; // a position and how far down from there
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        // An empty one draws nothing (and the one after a table takes no margin).
        if (layout->lineCount() > 0 && !block.text().isEmpty() && pages.Across(block, 0))
            moves.emplace_back(block.position(), pages.DownToNextPage(block, 0));
        for (int line = 1; line < layout->lineCount(); ++line) {
            const bool across = pages.Across(block, line);
            if (!across && pages.OfLine(block, line) == pages.OfLine(block, line - 1)) continue;
            const QTextLine before = layout->lineAt(line - 1);
            const double gap = layout->lineAt(line).y() - (before.y() + before.height());
            splits.emplace_back(block.position() + layout->lineAt(line).textStart(),
                                gap + (across ? pages.DownToNextPage(block, line) : 0));
        }
    }
    for (const auto& [at, down] : moves) {
        QTextCursor cursor(&document);
        cursor.setPosition(at);
        QTextBlockFormat format = cursor.blockFormat();
        format.setTopMargin(format.topMargin() + down);
        cursor.setBlockFormat(format);
    }
    // From the end, so the positions before stay where they were.
    for (auto split = splits.rbegin(); split != splits.rend(); ++split) {
        const auto [at, down] = *split;
        QTextCursor cursor(&document);
        cursor.setPosition(at);
        // A line broken by the text itself becomes two paragraphs there.
        if (document.characterAt(at - 1) == QChar::LineSeparator) cursor.deletePreviousChar();
        QTextBlockFormat format = cursor.blockFormat();
        const qreal bottom = format.bottomMargin();
        format.setBottomMargin(0);
        cursor.setBlockFormat(format);
        format.setTopMargin(down);
        format.setBottomMargin(bottom);
        format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
        cursor.insertBlock(format);
    }
    return !moves.empty() || !splits.empty();
}

void Print(const QTextDocument& document, QPdfWriter& writer) {
    QPainter painter(&writer);
    const QSizeF page = document.pageSize();
    const int pages = document.pageCount();
    painter.setFont(document.defaultFont());
    for (int index = 0; index < pages; ++index) {
        if (index > 0) writer.newPage();
        painter.save();
        const QRectF view(QPointF(0, index * page.height()), page);
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, page.height(), page.width(), FootPoints), Qt::AlignHCenter | Qt::AlignBottom,
                         QStringLiteral("стр. %1 от %2").arg(index + 1).arg(pages));
    }
}

} // namespace

QString VerdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::None: return QStringLiteral("без оценка");
    case Verdict::Sound: return QStringLiteral("изправен");
    case Verdict::Faulty: return QStringLiteral("неизправен");
    }
    return {};
}

QString OverallVerdict(const Protocol& protocol) {
    QStringList faulty, unjudged;
    const auto sort = [&](const QString& name, Verdict verdict) {
        if (verdict == Verdict::Faulty) faulty << name;
        if (verdict == Verdict::None) unjudged << name;
    };
    for (const ProtocolStep& step : protocol.steps) sort(step.name, step.verdict);
    sort(QStringLiteral("Пускане"), protocol.startVerdict);
    QString line = QStringLiteral("Обща оценка: ");
    if (!faulty.isEmpty()) {
        line += QStringLiteral("отоплителят е неизправен. Неизправни: %1.").arg(Named(faulty));
        if (!unjudged.isEmpty()) line += QStringLiteral(" Без оценка: %1.").arg(Named(unjudged));
    } else if (!unjudged.isEmpty()) {
        line += QStringLiteral("не е дадена. Без оценка: %1.").arg(Named(unjudged));
    } else {
        line += QStringLiteral("отоплителят е изправен.");
    }
    return line;
}

QString ProtocolHtml(const Protocol& protocol, double pageWidth) {
    const ProtocolFields& fields = protocol.fields;
    QString html = QStringLiteral(
        "<html><body><style>table { border-collapse: collapse; } td, th { border: 1px solid #888; "
        "padding: 3px; } th { background: #ddd; }</style>");
    html += QStringLiteral("<h2>Сервизен протокол</h2>");
    const std::vector<QStringList> heads{
        {QStringLiteral("Сервиз"), Escaped(fields.workshop)},
        {QStringLiteral("Техник"), Escaped(fields.technician)},
        {QStringLiteral("Клиент"), Escaped(fields.customer)},
        {QStringLiteral("Автомобил"), Escaped(fields.vehicle)},
        {QStringLiteral("Регистрационен номер"), Escaped(fields.registration)},
        {QStringLiteral("Сериен номер на отоплителя"), Escaped(fields.serialNumber)},
        {QStringLiteral("Дата и час"), QLocale(QLocale::Bulgarian).toString(protocol.at, QStringLiteral("dd.MM.yyyy HH:mm"))},
        {QStringLiteral("Програма"), QStringLiteral("Pyrmeld ") + Escaped(protocol.version)},
        {QStringLiteral("Порт"), Escaped(protocol.port)},
    };
    html += Table(heads, {30, 70}, false);

    html += QStringLiteral("<h3>Настройки на отоплителя (последно прочетени)</h3>");
    std::vector<QStringList> settings{
        {QStringLiteral("Настройка"), QStringLiteral("Стойност"), QStringLiteral("В панела")}};
    for (const auto& [setting, value] : protocol.settings)
        settings.push_back({Escaped(QString::fromUtf8(RangeOf(setting).name)),
                            value ? QString::number(*value) : QStringLiteral("—"),
                            value ? Escaped(SettingUnitText(setting, *value, QLocale::system())) : QStringLiteral("—")});
    html += Table(settings, {50, 20, 30});

    html += QStringLiteral("<h3>Проверка на съставните части</h3>");
    std::vector<QStringList> steps{{QStringLiteral("Съставна част"), QStringLiteral("U, V: преди / най-ниско / след"),
                                    QStringLiteral("Спад, V"), QStringLiteral("t, °C: преди / след"),
                                    QStringLiteral("Резултат"), QStringLiteral("Оценка"), QStringLiteral("Бележка")}};
    for (const ProtocolStep& step : protocol.steps) {
        const StepFigures& figures = step.result.figures;
        steps.push_back({Escaped(step.name),
                         QStringLiteral("%1 / %2 / %3").arg(Volts(figures.voltsBefore), Volts(figures.voltsLowest),
                                                            Volts(figures.voltsAfter)),
                         DipText(figures),
                         QStringLiteral("%1 / %2").arg(Degrees(figures.celsiusBefore), Degrees(figures.celsiusAfter)),
                         Escaped(OutcomeText(step.result)), Escaped(VerdictText(step.verdict)), Escaped(step.note)});
    }
    html += Table(steps, {14, 15, 7, 9, 15, 12, 28});

    html += QStringLiteral("<h3>Пускане</h3>");
    std::vector<QStringList> start{
        {QStringLiteral("Събитие"), QStringLiteral("Време от СТАРТ, s"), QStringLiteral("Температура, °C")}};
    for (const StartEvent& event : protocol.start.timeline)
        start.push_back({Escaped(event.what), QString::number(event.seconds), Degrees(event.celsius)});
    html += Table(start, {50, 25, 25});
    html += QStringLiteral("<p>Резултат: %1. Оценка: %2.")
                .arg(Escaped(OutcomeText(protocol.start.outcome, protocol.start.why)),
                     Escaped(VerdictText(protocol.startVerdict)));
    if (!protocol.startNote.isEmpty()) html += QStringLiteral(" Бележка: ") + Escaped(protocol.startNote);
    html += QStringLiteral("</p>");
    html += QStringLiteral("<p><b>%1</b></p>").arg(Escaped(OverallVerdict(protocol)));

    if (!protocol.chart.isNull())
        html += QStringLiteral("<h3>Напрежение и температура по време на проверката</h3>"
                               "<p><img src=\"%1\" width=\"%2\"></p>")
                    .arg(ChartName)
                    .arg(int(pageWidth));
    // Without blank lines first, which would leave the heading alone above them.
    const QString notes = fields.notes.trimmed();
    if (!notes.isEmpty()) html += QStringLiteral("<h3>Бележки</h3><p>%1</p>").arg(Escaped(notes));
    html += QStringLiteral("<br><br><table width=\"100%\" style=\"border: none\"><tr>"
                           "<td width=\"50%\" style=\"border: none\">Техник: ..............................</td>"
                           "<td width=\"50%\" style=\"border: none\">Клиент: ..............................</td>"
                           "</tr></table>");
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
        writer.setResolution(PointsPerInch);
        writer.setTitle(QStringLiteral("Сервизен протокол"));
        writer.setCreator(QStringLiteral("Pyrmeld ") + protocol.version);
        const QSizeF page = writer.pageLayout().paintRectPoints().size();
        // Laid out for the writer, each page short of its foot, and a word longer than its cell
        // broken where the cell ends.
        const auto forTheWriter = [&](QTextDocument& document) {
            document.documentLayout()->setPaintDevice(&writer);
            document.setUseDesignMetrics(true);
            QTextOption wrapping = document.defaultTextOption();
            wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            document.setDefaultTextOption(wrapping);
            document.setPageSize({page.width(), page.height() - FootPoints});
            QFont font = document.defaultFont();
            font.setPointSize(FontPoints);
            document.setDefaultFont(font);
            document.addResource(QTextDocument::ImageResource, QUrl(ChartName), protocol.chart);
        };
        auto document = std::make_unique<QTextDocument>();
        forTheWriter(*document);
        document->setHtml(ProtocolHtml(protocol, page.width() - 2 * document->documentMargin()));
        // After each change laid out afresh: the toolkit's layout after an edit can leave the
        // paragraphs after a long table without lines, and they would not be printed.
        for (int pass = 0; pass < MostPasses && (KeepHeadingsWithWhatFollows(*document) || KeepLinesWithinPages(*document));
             ++pass) {
            std::unique_ptr<QTextDocument> changed(document->clone());
            forTheWriter(*changed);
            document = std::move(changed);
        }
        Print(*document, writer);
    }
    if (file.error() != QFileDevice::NoError || !file.commit()) {
        error = SystemErrorInBulgarian(file.errorString());
        return false;
    }
    return true;
}
