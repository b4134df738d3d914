// The "Сервиз" window in the program's look after a whole check: narrow enough for a 1024 px
// screen with nothing cut off, and the pictures of its pages and of the protocol for the
// documentation, written where PYRMELD_PICTURES says.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QXmlStreamReader>
#include <optional>

#include "link/SettingRanges.h"
#include "service/Protocol.h"
#include "service/ServiceWindow.h"
#include "simulator/HeaterServer.h"
#include "support/ServiceFixture.h"
#include "widgets/VisualStyle.h"

namespace {

constexpr int WidestWindow = 1000;

void Keep(QWidget& page, const QString& name) {
    const QString dir = qEnvironmentVariable("PYRMELD_PICTURES");
    if (dir.isEmpty()) return;
    EXPECT_TRUE(page.grab().save(QDir(dir).filePath(name), "PNG")) << name.toStdString();
}

// The PDF's first page at the resolution a screen shows A4 whole at.
void KeepFirstPage(const QString& pdf) {
    const QString dir = qEnvironmentVariable("PYRMELD_PICTURES");
    if (dir.isEmpty()) return;
    QTemporaryDir pages;
    QProcess render;
    render.start("pdftoppm", {"-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", pdf, pages.filePath("page")});
    ASSERT_TRUE(render.waitForFinished(30000) && render.exitCode() == 0) << "Debian's poppler-utils";
    QFile::remove(QDir(dir).filePath("service-protocol.png"));
    EXPECT_TRUE(QFile::copy(pages.filePath("page.png"), QDir(dir).filePath("service-protocol.png")));
}

struct PdfWord {
    QString text;
    QRectF box; // in points from the page's top left
};

struct PdfPage {
    QSizeF size;
    std::vector<PdfWord> words;
};

// The words of each page as poppler finds them, in the order they were written.
std::vector<PdfPage> PdfWords(const QString& pdf) {
    QProcess poppler;
    poppler.start("pdftotext", {"-bbox", "-raw", pdf, "-"});
    EXPECT_TRUE(poppler.waitForFinished(60000) && poppler.exitCode() == 0) << "Debian's poppler-utils";
    std::vector<PdfPage> pages;
    QXmlStreamReader xml(poppler.readAllStandardOutput());
    const auto number = [&xml](const char* name) { return xml.attributes().value(QLatin1String(name)).toDouble(); };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("page")) {
            pages.push_back({{number("width"), number("height")}, {}});
        } else if (xml.name() == QLatin1String("word") && !pages.empty()) {
            const QRectF box(QPointF(number("xMin"), number("yMin")), QPointF(number("xMax"), number("yMax")));
            pages.back().words.push_back({xml.readElementText(), box});
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return pages;
}

QString Unspaced(QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); }

// A document to hand over: every word inside the page's 15 mm margins, "стр. N от M" at each
// page's foot, no heading last above it, and each of `given` there whole, in its order, however
// its lines were broken.
void ExpectADocument(const QString& pdf, const QStringList& given) {
    const QStringList headings{"Сервизен протокол", "Настройки на отоплителя (последно прочетени)",
                               "Проверка на съставните части", "Пускане",
                               "Напрежение и температура по време на проверката", "Бележки"};
    const std::vector<PdfPage> pages = PdfWords(pdf);
    ASSERT_FALSE(pages.empty());
    constexpr double Margin = 15 / 25.4 * 72;
    QString text;
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const PdfPage& page = pages[index];
        const QRectF inside(QPointF(Margin, Margin), page.size - QSizeF(2 * Margin, 2 * Margin));
        double foot = 0;
        for (const PdfWord& word : page.words) {
            EXPECT_TRUE(inside.contains(word.box)) << "page " << index + 1 << ": " << word.text.toStdString();
            foot = std::max(foot, word.box.top());
        }
        QStringList footWords;
        double last = 0;
        for (const PdfWord& word : page.words) {
            if (word.box.top() >= foot - 1) {
                footWords << word.text;
            } else {
                text += word.text;
                last = std::max(last, word.box.top());
            }
        }
        EXPECT_EQ(footWords.join(' '), QString("стр. %1 от %2").arg(index + 1).arg(pages.size()));
        QStringList lastLine;
        for (const PdfWord& word : page.words)
            if (word.box.top() >= last - 1 && word.box.top() < foot - 1) lastLine << word.text;
        EXPECT_FALSE(headings.contains(lastLine.join(' '))) << "page " << index + 1 << " ends with its heading";
    }
    for (const QString& field : given)
        EXPECT_TRUE(text.contains(Unspaced(field))) << field.left(200).toStdString();
}

// The heading of each table and the words of the table's first row, the row that names its columns:
// on one page, as a page that breaks the row leaves the heading with half a row of names.
void ExpectHeadingsWithTheirColumns(const QString& pdf) {
    const std::vector<std::pair<QString, QStringList>> tables{
        {"Проверка на съставните части", {"Съставна", "част", "Резултат", "Оценка", "Бележка"}},
        {"Пускане", {"Събитие", "Време", "СТАРТ,", "Температура,"}}};
    const std::vector<PdfPage> pages = PdfWords(pdf);
    for (const auto& [heading, columns] : tables) {
        const QStringList headingWords = heading.split(' ');
        std::optional<std::size_t> at;
        for (std::size_t index = 0; index < pages.size() && !at; ++index) {
            const auto& words = pages[index].words;
            for (std::size_t word = 0; word + headingWords.size() <= words.size() && !at; ++word) {
                bool whole = true;
                for (qsizetype part = 0; part < headingWords.size(); ++part)
                    whole = whole && words[word + std::size_t(part)].text == headingWords[part];
                if (whole) at = index;
            }
        }
        ASSERT_TRUE(at) << heading.toStdString();
        QStringList onItsPage;
        for (const PdfWord& word : pages[*at].words) onItsPage << word.text;
        for (const QString& column : columns)
            EXPECT_TRUE(onItsPage.contains(column)) << heading.toStdString() << ": " << column.toStdString()
                                                    << " is not on page " << *at + 1;
    }
}

// As long as `edit` takes, of words and a word longer than any cell, each line its own.
QString Longest(const QLineEdit& edit, int field) {
    QString text = QStringLiteral("Поле%1Тракия").arg(field).repeated(30) + QLatin1Char(' ');
    while (text.size() < edit.maxLength())
        text += QStringLiteral("поле %1: Автосервиз „Тракия Термо“ ЕООД, гр. Пловдив, бул. „Васил Априлов“ 144 ").arg(field);
    return text.left(edit.maxLength());
}

// Every label shows its whole text: a wrapped one is tall enough, any other wide enough.
void ExpectNothingCutOff(const QWidget& page) {
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        if (label->wordWrap())
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        else
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
}

// The lines a word-wrapped label shows its text in, at its width now.
QStringList ShownLines(const QLabel& label) {
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        lines << label.text().mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// No wrapped label starts a line with a unit, torn from its figure ("остават 1 / s", "(22 / °C)").
void ExpectFiguresKeepTheirUnits(const QWidget& page) {
    const QRegularExpression unitFirst("^(s|min|V|°C)\\b");
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        if (!label->isVisible() || !label->wordWrap()) continue;
        for (const QString& line : ShownLines(*label))
            EXPECT_FALSE(unitFirst.match(line).hasMatch()) << label->text().toStdString() << "\n  line: " << line.toStdString();
    }
}

// A settings report as the "Лог Файл" page saves it, with values other than the heater's.
bool WriteFleetReport(const QString& fileName) {
    QFile out(fileName);
    return out.open(QIODevice::WriteOnly) &&
           out.write(QStringLiteral("Настройки\nГоривна Помпа Режим Палене = 110\nГоривна Помпа Режим Горене 1 = 60\n"
                                    "Горивна Помпа Режим Горене 2 = 40\nТурбина Режим Палене = 6\n"
                                    "Турбина Режим Горене 1 = 5\nТурбина Режим Горене 2 = 7\nВреме на Работа = 45\n")
                         .toUtf8()) > 0;
}

class ServiceLookTest : public ServiceFixture {
protected:
    ServiceLookTest() { ApplyVisualStyle(*qApp); }
    ~ServiceLookTest() override { qApp->setStyleSheet({}); }
};

TEST_F(ServiceLookTest, AfterAWholeCheckTheWindowFitsA1024PixelScreenWithEveryTextWhole) {
    service->Present();
    for (int step = 0; step < ComponentCheck::StepCount; ++step) service->StepRows[step].seconds->setValue(4);
    QTest::mouseClick(service->RunAllButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return !service->Check->Active(); }, 30000));
    QTest::mouseClick(service->StartCheckRow.run, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return !service->Start->Active(); }, 40000));
    ASSERT_EQ(service->Start->Result().outcome, StepOutcome::Done) << service->Start->Result().why.toStdString();
    service->StepRows[0].note->setText("сменена");
    QCoreApplication::processEvents();

    EXPECT_LE(service->width(), WidestWindow);
    ExpectNothingCutOff(*service->CheckPage);
    Keep(*service, "service-check.png");

    const QString report = files.filePath("fleet.txt");
    ASSERT_TRUE(WriteFleetReport(report));
    // Tall enough for the whole table, as wide as it opened.
    service->resize(service->width(), 400);
    service->Pages->setCurrentWidget(service->Settings);
    service->Settings->OpenDialog = [report] { return report; };
    QTest::mouseClick(service->Settings->OpenButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    ExpectNothingCutOff(*service->Settings);
    Keep(*service, "service-settings.png");

    // A real visit's long lines, notes in every row and a pump found faulty.
    ProtocolPage& page = *service->ProtocolTab;
    service->Pages->setCurrentWidget(&page);
    const QList<std::pair<QLineEdit*, QString>> fields{
        {page.Workshop, "Автосервиз „Тракия Термо“ ЕООД, гр. Пловдив, бул. „Васил Априлов“ 144"},
        {page.Technician, "инж. Георги Христов Атанасов-Костадинов"},
        {page.Customer, "„Родопи Експрес Транспорт“ ООД, гр. Смолян, отговорник Иван Димитров"},
        {page.Vehicle, "Мерцедес-Бенц Спринтер 316 CDI, рег. 2019 г., бус с хладилна надстройка"},
        {page.Registration, "СМ 4821 КН"},
        {page.SerialNumber, "K4TR-2019-0044173-ВЪЗСТАНОВЕН"}};
    const QList<QLineEdit*> notes{service->StepRows[0].note, service->StepRows[1].note, service->StepRows[2].note,
                                  service->StepRows[3].note, service->StartCheckRow.note};
    const QStringList noteTexts{"свещта е сменена с нова, оригинална, каталожен номер 252069011300",
                                "помпата шуми при пускане, лагерът е изхабен",
                                "дозирането е неравномерно; препоръчва се смяна на горивната помпа",
                                "лопатките са почистени от сажди", "запалването е от първия опит"};
    for (const auto& [edit, text] : fields) edit->setText(text);
    for (int row = 0; row < notes.size(); ++row) notes[row]->setText(noteTexts[row]);
    service->StepRows[2].verdict->setCurrentIndex(int(Verdict::Faulty));
    page.Notes->setPlainText("Горивната помпа е неизправна и трябва да се смени преди зимата.\n"
                             "Клиентът е уведомен; следващ преглед след 12 месеца или 500 моточаса.");
    const QString pdf = files.filePath("protocol.pdf");
    page.SaveDialog = [pdf](const QString&) { return pdf; };
    page.AskOpen = [](const QString&) { return false; };
    ASSERT_TRUE(page.Save());
    QCoreApplication::processEvents();
    ExpectNothingCutOff(page);
    Keep(*service, "service-protocol-page.png");
    KeepFirstPage(pdf);
    QStringList given{page.Notes->toPlainText()};
    for (QLineEdit* edit : QList<QLineEdit*>{page.Workshop, page.Technician, page.Customer, page.Vehicle,
                                             page.Registration, page.SerialNumber} + notes)
        given << edit->text();
    ExpectADocument(pdf, given);

    // Every line as long as the form takes it, and notes of many lines, some empty.
    QString manyLines;
    for (int line = 0; line < 300; ++line) manyLines += line % 7 ? QString("ред %1 от бележките\n").arg(line) : "\n";
    page.Notes->setPlainText(manyLines);
    given = {manyLines};
    for (QLineEdit* edit : QList<QLineEdit*>{page.Workshop, page.Technician, page.Customer, page.Vehicle,
                                             page.Registration, page.SerialNumber} + notes) {
        edit->setText(Longest(*edit, int(given.size())));
        given << edit->text();
    }
    const QString longest = files.filePath("longest.pdf");
    page.SaveDialog = [longest](const QString&) { return longest; };
    ASSERT_TRUE(page.Save());
    ExpectADocument(longest, given);
}

// At the size the window opens with, as a technician first sees it.
TEST_F(ServiceLookTest, AtItsFirstSizeTheCheckKeepsFiguresWithTheirUnitsAndRoomForANote) {
    service->Present();
    QCoreApplication::processEvents();
    const QSize first = service->size();
    EXPECT_LE(first.width(), WidestWindow);
    QLineEdit& note = *service->StepRows[0].note;
    EXPECT_GE(note.contentsRect().width() - note.textMargins().left() - note.textMargins().right() - 4,
              note.fontMetrics().horizontalAdvance("свещта е сменена с нова"))
        << note.width();

    service->StepRows[0].seconds->setValue(12);
    QTest::mouseClick(service->StepRows[0].run, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return service->StepRows[0].outcome->text().contains("остават 1"); }, 30000));
    ExpectFiguresKeepTheirUnits(*service->CheckPage);
    Keep(*service, "service-check-running.png");
    ASSERT_TRUE(WaitUntil([this] { return !service->Check->Active(); }, 30000));
    QTest::mouseClick(service->StartCheckRow.run, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return !service->Start->Active(); }, 40000));
    ASSERT_GE(service->Start->Result().timeline.size(), 5u);
    QCoreApplication::processEvents();
    EXPECT_EQ(service->size(), first) << "the window kept its size, not " << service->width() << " x "
                                      << service->height();
    ExpectFiguresKeepTheirUnits(*service->CheckPage);
    ExpectNothingCutOff(*service->CheckPage);
    Keep(*service, "service-check-first-size.png");
}

TEST_F(ServiceLookTest, AtItsFirstSizeTheSettingsPageShowsAllSevenRows) {
    service->Present();
    service->Pages->setCurrentWidget(service->Settings);
    QCoreApplication::processEvents();
    const QTableWidget& table = *service->Settings->Table;
    ASSERT_EQ(table.rowCount(), 7);
    for (int row = 0; row < table.rowCount(); ++row)
        for (int column = 0; column < table.columnCount(); ++column)
            EXPECT_TRUE(table.viewport()->rect().contains(table.visualRect(table.model()->index(row, column))))
                << row << ", " << column;
    Keep(*service, "service-settings-first-size.png");

    // Written, the page says where the heater's own values went, the seven rows still in sight.
    const QString report = files.filePath("fleet.txt");
    ASSERT_TRUE(WriteFleetReport(report));
    service->Settings->OpenDialog = [report] { return report; };
    QTest::mouseClick(service->Settings->OpenButton, Qt::LeftButton);
    QTest::mouseClick(service->Settings->WriteButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(service->Settings->Outcome->text().contains("Досегашните настройки на печката са запазени в "));
    ExpectNothingCutOff(*service->Settings);
    for (int row = 0; row < table.rowCount(); ++row)
        EXPECT_TRUE(table.viewport()->rect().contains(table.visualRect(table.model()->index(row, 0)))) << row;
    Keep(*service, "service-settings-written.png");
}

// The page's foot moved down the document a line at a time by a longer workshop field: wherever it
// falls, a table's heading and the row naming its columns stand together.
TEST(ProtocolLayout, WhereverAPageEndsATablesHeadingKeepsItsColumnNames) {
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    Protocol protocol;
    protocol.at = QDateTime(QDate(2026, 12, 17), QTime(10, 0));
    protocol.version = QStringLiteral("1.0.0");
    protocol.port = QStringLiteral("/dev/ttyUSB0");
    for (const SettingRange& range : SettingRanges) protocol.settings.emplace_back(range.setting, range.lowest);
    for (const char* name : {"СВЕЩ", "ВОДНА ПОМПА", "ГОРИВНА ПОМПА", "ТУРБИНА"})
        protocol.steps.push_back({QString::fromUtf8(name), {.outcome = StepOutcome::Done}, Verdict::Sound, {}});
    protocol.start.outcome = StepOutcome::Done;
    for (int event = 0; event < 6; ++event) protocol.start.timeline.push_back({QStringLiteral("събитие"), event, 22});
    const QString line = QStringLiteral("Автосервиз „Тракия Термо“ ЕООД, гр. Пловдив, бул. „Васил Априлов“ 144");
    for (int lines = 30; lines <= 44; ++lines) {
        QStringList workshop;
        for (int i = 0; i < lines; ++i) workshop << line;
        protocol.fields.workshop = workshop.join('\n');
        const QString pdf = files.filePath(QStringLiteral("protocol-%1.pdf").arg(lines));
        QString error;
        ASSERT_TRUE(WriteProtocol(pdf, protocol, error)) << error.toStdString();
        SCOPED_TRACE(lines);
        ExpectHeadingsWithTheirColumns(pdf);
    }
}

} // namespace
