// The "Сервиз" window in the program's look after a whole check: narrow enough for a 1024 px
// screen with nothing cut off, and the pictures of its pages and of the protocol for the
// documentation, written where PYRMELD_PICTURES says.
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextLayout>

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
    QFile out(report);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QStringLiteral("Настройки\nГоривна Помпа Режим Палене = 110\nГоривна Помпа Режим Горене 1 = 60\n"
                             "Горивна Помпа Режим Горене 2 = 40\nТурбина Режим Палене = 6\nТурбина Режим Горене 1 = 5\n"
                             "Турбина Режим Горене 2 = 7\nВреме на Работа = 45\n")
                  .toUtf8());
    out.close();
    // Tall enough for the whole table, as wide as it opened.
    service->resize(service->width(), 400);
    service->Pages->setCurrentWidget(service->Settings);
    service->Settings->OpenDialog = [report] { return report; };
    QTest::mouseClick(service->Settings->OpenButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    ExpectNothingCutOff(*service->Settings);
    Keep(*service, "service-settings.png");

    ProtocolPage& page = *service->ProtocolTab;
    service->Pages->setCurrentWidget(&page);
    const QList<std::pair<QLineEdit*, QString>> fields{
        {page.Workshop, "Сервиз „Искър“"}, {page.Technician, "Петър Петров"}, {page.Customer, "Мария Иванова"},
        {page.Vehicle, "Шкода Октавия"},   {page.Registration, "СА 1234 ВХ"},  {page.SerialNumber, "K4TR-00731"}};
    for (const auto& [edit, text] : fields) edit->setText(text);
    page.Notes->setPlainText("Свещта е сменена.");
    const QString pdf = files.filePath("protocol.pdf");
    page.SaveDialog = [pdf](const QString&) { return pdf; };
    page.AskOpen = [](const QString&) { return false; };
    ASSERT_TRUE(page.Save());
    QCoreApplication::processEvents();
    ExpectNothingCutOff(page);
    Keep(*service, "service-protocol-page.png");
    KeepFirstPage(pdf);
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
    QFile out(report);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QStringLiteral("Настройки\nГоривна Помпа Режим Палене = 110\nГоривна Помпа Режим Горене 1 = 60\n"
                             "Горивна Помпа Режим Горене 2 = 40\nТурбина Режим Палене = 6\nТурбина Режим Горене 1 = 5\n"
                             "Турбина Режим Горене 2 = 7\nВреме на Работа = 45\n")
                  .toUtf8());
    out.close();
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

} // namespace
