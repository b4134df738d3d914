// The main window's and the dialogs' contents as designed, and how the dialogs open and close.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>

#include "panel/Unit1.h"
#include "panel/Unit2.h"
#include "panel/Unit3.h"
#include "panel/Unit4.h"
#include "widgets/Picture.h"
#include "widgets/UpDown.h"

namespace {

// Both are compared with the result of Describe() as plain text, so they must keep its exact
// wording and spacing.
const QString TextFont = "Arial 21px bold";
const QString ButtonFont = "Arial 19px bold";

// Turns a font into one comparable string, such as "Times New Roman 29px bold italic". A font set
// in points has a pixel size of -1 and would show as "-1px", so it cannot match an expected pixel
// size.
QString Describe(const QFont& font) {
    return QString("%1 %2px%3%4")
        .arg(font.family())
        .arg(font.pixelSize())
        .arg(font.bold() ? " bold" : "")
        .arg(font.italic() ? " italic" : "");
}

// The available geometry leaves out areas such as task bars, so this can differ from the centre of
// the whole screen.
QPoint ScreenCentre() { return QGuiApplication::primaryScreen()->availableGeometry().center(); }

// Allows for the rounding of QRect::center(). A difference of (1, 0) passes; (1, 1) adds up to 2
// and fails.
bool NearlySame(QPoint a, QPoint b) { return (a - b).manhattanLength() <= 1; }

// Any number other than 2 or 3 gives TForm4. The caller owns the result even when it has a parent,
// so it must be destroyed before that parent.
std::unique_ptr<QDialog> MakeDialog(int which, QWidget* owner) {
    switch (which) {
    case 2:
        return std::make_unique<TForm2>(owner);
    case 3:
        return std::make_unique<TForm3>(owner);
    default:
        return std::make_unique<TForm4>(owner);
    }
}

// One row per control; an empty size means the control sizes itself, an empty text or font
// that the row does not check it.
void Row(const char* name, const char* type, const char* parent, const QString& text, QRect place,
         const QString& font, const QString& accessible = {}, int min = 0, int max = 0,
         bool enabled = true) {
    // The values must follow the order of the columns in controls_data(), and their types must
    // match exactly; hence the explicit QString and QByteArray.
    QTest::newRow(name) << QString(name) << QByteArray(type) << QString(parent) << text << place
                        << font << accessible << min << max << enabled;
}
void LabelRow(const char* name, const char* page, const char* text, int x, int y,
              const QString& font = TextFont) {
    // The 0 by 0 size makes controls() compare the position alone.
    Row(name, "QLabel", page, text, {x, y, 0, 0}, font);
}
void ButtonRow(const char* name, const char* parent, const char* text, const QString& accessible,
               QRect place) {
    // Several buttons share a text such as "Включи", so the accessible name is checked as well; it
    // adds the name of the device, as in "СВЕЩ Включи".
    Row(name, "QPushButton", parent, text, place, ButtonFont, accessible);
}
void BarRow(const char* name, const char* page, int x, int y, int max = 255) {
    // The bars share one size and start their range at 0; most reach 255, and a different maximum
    // is passed in.
    Row(name, "QProgressBar", page, {}, {x, y, 321, 33}, {}, {}, 0, max);
}
// The edit box shows the spinner's position.
void SpinnerRows(const char* edit, const char* upDown, const char* page, int x, int y, int min,
                 int max, int position, bool enabled = true) {
    // The zeros for min and max are fillers: controls() does not read the range of an edit box.
    Row(edit, "QLineEdit", page, QString::number(position), {x, y, 50, 32}, TextFont, {}, 0, 0,
        enabled);
    // The spinner touches the right side of its edit box: with x = 240 the box covers 240 to 289
    // and the spinner starts at 290. The position travels as text here too, and controls()
    // converts the spinner's number before comparing.
    Row(upDown, "UpDown", page, QString::number(position), {x + 50, y, 47, 32}, {}, {}, min, max,
        enabled);
}

} // namespace

// The pictures live in the static panel library; Q_INIT_RESOURCE does not work inside a namespace.
static void RegisterResources() { Q_INIT_RESOURCE(resources); }

// One main window is built for the whole run and shared by its tests, so a test that changes it
// must put it back, as labelInk does. The dialogs are built anew for each row.
class WindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TForm1> window_;

private slots:
    void initTestCase() {
        // Must come before the window is built, so that paths it asks QStandardPaths for already
        // point to the test locations instead of the user's own.
        QStandardPaths::setTestModeEnabled(true);
        // Also needed before the window, since pictures loaded from unregistered resources would
        // come out null.
        RegisterResources();
        window_ = std::make_unique<TForm1>(StartOptions{});
    }
    void cleanupTestCase() { window_.reset(); }

    void frame() {
        QCOMPARE(window_->windowTitle(), QString("VELMORAND CALDRIVE 2.0 K4TR"));
        QCOMPARE(window_->centralWidget()->size(), QSize(814, 424));
        // The menu bar's height depends on style and font, so it is added to the fixed 424 pixels
        // of the contents and not written as a number.
        QCOMPARE(window_->size(), QSize(814, 424 + window_->menuBar()->height()));
        // Equal minimum, maximum and current sizes mean that the user cannot resize the window.
        QCOMPARE(window_->minimumSize(), window_->size());
        QCOMPARE(window_->maximumSize(), window_->size());
        const Qt::WindowFlags flags = window_->windowFlags();
        for (Qt::WindowType flag : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint,
                                    Qt::WindowMinimizeButtonHint, Qt::WindowCloseButtonHint})
            QVERIFY(flags.testFlag(flag));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(Describe(window_->font()), QString("Tahoma 11px"));
        QVERIFY(!window_->windowIcon().isNull());
        // The frame is compared, title bar and borders included, because centring concerns the
        // whole window and not just its contents.
        QVERIFY(NearlySame(window_->frameGeometry().center(), ScreenCentre()));
    }

    void menu() {
        const QMenuBar* bar = window_->findChild<QMenuBar*>("MainMenu1");
        QVERIFY(bar);
        const QList<QAction*> items = bar->actions();
        const QStringList names{"Config1", "N2", "N1", "Trends1", "Service1"};
        const QStringList texts{"Конфигурация", "За Програмата", "Автор", "Графика", "Сервиз"};
        // Checked before the loop, which indexes names and texts by the position of the action.
        QCOMPARE(items.size(), names.size());
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i]->objectName(), names[i]);
            QCOMPARE(items[i]->text(), texts[i]);
            // No entry opens a submenu; each is an action placed directly on the bar.
            QVERIFY(!items[i]->menu());
        }
        // The public members must be the very actions on the bar, not others with the same text,
        // since code that uses the members would otherwise act on the wrong objects.
        QCOMPARE(items[0], window_->Config1);
        QCOMPARE(items[1], window_->N2);
        QCOMPARE(items[2], window_->N1);
        QCOMPARE(items[3], window_->Trends1);
        QCOMPARE(items[4], window_->Service1);
    }

    void pages() {
        const QTabWidget* tabs = window_->PageControl1;
        // This is the order of the tabs on screen, which differs from the numbers in the names:
        // TabSheet3 stands before TabSheet2.
        const QList<QWidget*> members{window_->TabSheet1, window_->PageFuel, window_->TabSheet3,
                                      window_->TabSheet2, window_->TabSheet4};
        // The second page's object name is Cyrillic, unlike its member name PageFuel.
        // controls_data() finds the page by this name when it names the parent of its controls.
        const QStringList names{"TabSheet1", "ГОРИВО", "TabSheet3", "TabSheet2", "TabSheet4"};
        const QStringList captions{"ПЕЧКА", "ГОРИВО", "ТУРБИНА", "ОПЦИИ", "Лог Файл"};
        // Guards the lookups by index below: one page more would read past the end of the lists.
        QCOMPARE(tabs->count(), captions.size());
        for (int i = 0; i < tabs->count(); ++i) {
            QCOMPARE(tabs->widget(i), members[i]);
            QCOMPARE(tabs->widget(i)->objectName(), names[i]);
            QCOMPARE(tabs->tabText(i), captions[i]);
        }
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(Describe(tabs->tabBar()->font()), TextFont);
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("accessible");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<bool>("enabled");

        // An empty parent stands for the central widget. The tabs' height of 309 and the panel's
        // 115 below add up to its full 424.
        Row("PageControl1", "QTabWidget", "", {}, {0, 0, 814, 309}, {});
        Row("Panel1", "QWidget", "", {}, {0, 309, 814, 115}, {});
        Row("LabelPechka", "QLabel", "Panel1", "ПЕЧКА ИЗКЛЮЧЕНА", {17, 6, 780, 48},
            "Arial 29px bold");
        ButtonRow("Button11", "Panel1", "Запис на Настройките в Печката",
                  "Запис на Настройките в Печката", {17, 60, 379, 33});
        ButtonRow("Button12", "Panel1", "Възстанови Заводските Настройки",
                  "Възстанови Заводските Настройки", {418, 60, 379, 33});

        // The object name of a page, passed as the parent of each row on it; controls() looks the
        // page up by this name.
        const char* stove = "TabSheet1";
        LabelRow("Label1", stove, "ПЕЧКА", 24, 26);
        ButtonRow("Button1", stove, "СТАРТ", "ПЕЧКА СТАРТ", {222, 25, 99, 33});
        ButtonRow("Button2", stove, "СТОП", "ПЕЧКА СТОП", {336, 25, 99, 34});
        LabelRow("LabelPyrmeld", stove, "CALDRIVE K4TR", 456, 16,
                 "Times New Roman 29px bold italic");
        Row("Image1", "Picture", stove, {}, {704, 8, 57, 59}, {});
        LabelRow("Label2", stove, "СВЕЩ", 24, 74);
        ButtonRow("Button3", stove, "Включи", "СВЕЩ Включи", {222, 73, 99, 33});
        ButtonRow("Button4", stove, "Изключи", "СВЕЩ Изключи", {336, 73, 99, 33});
        BarRow("ProgressBar1", stove, 456, 73);
        LabelRow("Label5", stove, "ВОДНА ПОМПА", 24, 122);
        ButtonRow("Button10", stove, "Включи", "ВОДНА ПОМПА Включи", {222, 121, 99, 33});
        ButtonRow("Button9", stove, "Изключи", "ВОДНА ПОМПА Изключи", {336, 121, 99, 33});
        BarRow("ProgressBar4", stove, 456, 121);
        LabelRow("Label9", stove, "ЗАХРАНВАНЕ", 24, 170);
        LabelRow("Label6", stove, "12.5v", 380, 170);
        BarRow("ProgressBar8", stove, 456, 170);
        LabelRow("Label10", stove, "ТЕМПЕРАТУРА на КОРПУСА", 24, 218);
        LabelRow("Label11", stove, "25c", 380, 218);
        // This bar runs to 100, unlike the 255 of the other bars on the page.
        BarRow("ProgressBar9", stove, 456, 218, 100);

        const char* fuel = "ГОРИВО";
        LabelRow("Label8", fuel, "ГОРИВНА ПОМПА", 16, 26);
        ButtonRow("Button16", fuel, "Включи", "ГОРИВНА ПОМПА Включи", {238, 23, 99, 33});
        ButtonRow("Button15", fuel, "Изключи", "ГОРИВНА ПОМПА Изключи", {352, 23, 99, 33});
        BarRow("ProgressBar3", fuel, 472, 23);
        LabelRow("Label16", fuel, "РЕЖИМ ПАЛЕНЕ", 16, 85);
        // Adds two rows, one for the box and one for the spinner, both expecting 70; the range of
        // 10 to 255 is checked on the spinner.
        SpinnerRows("Edit1", "UpDown1", fuel, 240, 82, 10, 255, 70);
        LabelRow("Label17", fuel, "7.1 Hz", 352, 85);
        LabelRow("Label19", fuel, "РЕЖИМ ГОРЕНЕ 1", 16, 141);
        // The upper limit is 100 here, while the spinner above it reaches 255 from the same start
        // of 70.
        SpinnerRows("Edit4", "UpDown4", fuel, 240, 138, 10, 100, 70);
        LabelRow("Label18", fuel, "7.1 Hz", 352, 141);
        LabelRow("Label21", fuel, "РЕЖИМ ГОРЕНЕ 2", 14, 197);
        SpinnerRows("Edit5", "UpDown5", fuel, 238, 194, 10, 100, 70);
        LabelRow("Label20", fuel, "7.1 Hz", 350, 197);

        const char* turbine = "TabSheet3";
        LabelRow("Label4", turbine, "ТУРБИНА", 16, 26);
        ButtonRow("Button7", turbine, "Включи", "ТУРБИНА Включи", {238, 23, 99, 33});
        ButtonRow("Button8", turbine, "Изключи", "ТУРБИНА Изключи", {352, 23, 99, 33});
        BarRow("ProgressBar5", turbine, 472, 23);
        LabelRow("Label27", turbine, "РЕЖИМ ПАЛЕНЕ", 16, 85);
        // The only spinner that must start disabled. The flag goes to both rows, so its edit box
        // has to be disabled as well.
        SpinnerRows("Edit7", "UpDown7", turbine, 240, 82, 0, 9, 5, false);
        LabelRow("Label15", turbine, "Степен", 352, 85);
        LabelRow("Label24", turbine, "РЕЖИМ ГОРЕНЕ 1", 16, 141);
        SpinnerRows("Edit3", "UpDown3", turbine, 240, 138, 0, 10, 5);
        LabelRow("Label28", turbine, "Степен", 352, 141);
        LabelRow("Label22", turbine, "РЕЖИМ ГОРЕНЕ 2", 14, 197);
        SpinnerRows("Edit6", "UpDown6", turbine, 240, 194, 0, 10, 5);
        LabelRow("Label30", turbine, "Степен", 352, 194);

        const char* options = "TabSheet2";
        LabelRow("Label13", options, "ВРЕМЕ на РАБОТА", 24, 34);
        SpinnerRows("Edit2", "UpDown2", options, 264, 34, 0, 99, 60);
        LabelRow("Label14", options, "Минути", 386, 34);

        const char* log = "TabSheet4";
        Row("Memo1", "QPlainTextEdit", log, {}, {0, 0, 641, 270}, TextFont);
        LabelRow("Label12", log, "ЗАПИШИ", 672, 24);
        // A picture has no text of its own, so its accessible name has to repeat the label beside
        // it.
        Row("Image2", "Picture", log, {}, {672, 62, 92, 97}, {}, "ЗАПИШИ");
    }

    // Checks one row in two parts: first what the controls share, such as parent, place and font,
    // then what belongs to the type. The casts below give null for other types, so the checks that
    // do not apply are skipped.
    void controls() {
        QFETCH(QString, name);
        QFETCH(QByteArray, type);
        QFETCH(QString, parent);
        QFETCH(QString, text);
        QFETCH(QRect, place);
        QFETCH(QString, font);
        QFETCH(QString, accessible);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(bool, enabled);

        // The search covers the whole tree below the window, so a control on a hidden page is
        // found too. The parent is compared separately because of this.
        QWidget* control = window_->findChild<QWidget*>(name);
        QVERIFY(control);
        // Compares class names through the meta-object, so a subclass of the expected type passes
        // as well.
        QVERIFY(control->inherits(type));
        QWidget* expectedParent =
            parent.isEmpty() ? window_->centralWidget() : window_->findChild<QWidget*>(parent);
        QVERIFY(expectedParent);
        QCOMPARE(control->parentWidget(), expectedParent);
        // An empty rectangle carries only a position: for Label1 the place {24, 26, 0, 0} requires
        // the point (24, 26) and leaves the size open.
        if (place.size().isEmpty())
            QCOMPARE(control->pos(), place.topLeft());
        else
            QCOMPARE(control->geometry(), place);
        if (!font.isEmpty())
            QCOMPARE(Describe(control->font()), font);
        if (!accessible.isEmpty())
            QCOMPARE(control->accessibleName(), accessible);
        // isEnabled() is also false when a parent is disabled, so a disabled page would make the
        // rows of its controls fail.
        QCOMPARE(control->isEnabled(), enabled);

        if (auto* label = qobject_cast<QLabel*>(control))
            QCOMPARE(label->text(), text);
        if (auto* button = qobject_cast<QPushButton*>(control))
            QCOMPARE(button->text(), text);
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            QCOMPARE(edit->text(), text);
            QVERIFY(edit->isReadOnly());
        }
        if (auto* upDown = qobject_cast<UpDown*>(control)) {
            // The row keeps the position as text for both halves of a spinner, so the number is
            // converted first: 70 becomes "70".
            QCOMPARE(QString::number(upDown->Position()), text);
            QCOMPARE(upDown->Min(), min);
            QCOMPARE(upDown->Max(), max);
        }
        if (auto* bar = qobject_cast<QProgressBar*>(control)) {
            QCOMPARE(bar->minimum(), min);
            QCOMPARE(bar->maximum(), max);
            // No row carries a start value for the bars; they must be empty until something sets
            // them.
            QCOMPARE(bar->value(), 0);
            QVERIFY(!bar->isTextVisible());
        }
        if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
            QVERIFY(memo->isReadOnly());
            QVERIFY(memo->toPlainText().isEmpty());
            // Without wrapping, a long line stays on one row and is scrolled sideways.
            QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
            QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        }
        if (auto* picture = qobject_cast<Picture*>(control))
            QVERIFY(!picture->pixmap().isNull());
    }

    void saveImageInvitesClicks() {
        QCOMPARE(window_->Image2->cursor().shape(), Qt::PointingHandCursor);
    }

    // Page labels are black whatever the window's text colour; Label12 and LabelPyrmeld follow it.
    void labelInk() {
        const QPalette original = window_->palette();
        QPalette tinted = original;
        tinted.setColor(QPalette::WindowText, Qt::darkRed);
        window_->setPalette(tinted);
        // Both colours are stored while the tint is active, because the palette is put back before
        // anything is compared.
        const QColor ink = window_->Label12->palette().color(QPalette::WindowText);
        const QColor brand = window_->LabelPyrmeld->palette().color(QPalette::WindowText);
        QStringList notBlack;
        // Gathers the names of all labels that are not black instead of stopping at the first, so
        // one run shows the whole list. Pictures are left out because the search for QLabel also
        // returns its subclasses.
        for (int i = 0; i < window_->PageControl1->count(); ++i)
            for (const QLabel* label : window_->PageControl1->widget(i)->findChildren<QLabel*>())
                if (!qobject_cast<const Picture*>(label) &&
                    label->palette().color(QPalette::WindowText) != QColor(Qt::black))
                    notBlack << label->objectName();
        // QCOMPARE leaves the function when it fails. Restoring the palette first keeps the tint
        // away from the tests that run later on the same window.
        window_->setPalette(original);
        QCOMPARE(ink, QColor(Qt::darkRed));
        QCOMPARE(brand, QColor(Qt::darkRed));
        // The pages yield LabelPyrmeld first and Label12 last. Sorting makes the comparison
        // independent of page order; "1" sorts before "P".
        notBlack.sort();
        QCOMPARE(notBlack, QStringList({"Label12", "LabelPyrmeld"}));
    }

    void dialogs_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("textAt");
        QTest::addColumn<QPoint>("buttonAt");
        QTest::addColumn<bool>("byEnter");

        // Each of the three dialogs gets two rows, one closed with the mouse and one with the
        // Enter key, which makes six.
        for (bool byEnter : {false, true}) {
            const char* how = byEnter ? "Enter" : "click";
            QTest::addRow("Form2 %s", how) << 2 << "Конфигурация" << QSize(266, 187) << "PORT"
                                           << QPoint(24, 65) << QPoint(88, 136) << byEnter;
            QTest::addRow("Form3 %s", how) << 3 << "Грешка" << QSize(316, 197)
                                           << "НЕ Е НАМЕРЕН ПОРТ" << QPoint(48, 65)
                                           << QPoint(120, 136) << byEnter;
            QTest::addRow("Form4 %s", how)
                << 4 << "Грешка" << QSize(468, 184) << "ГРЕШКА ПРИ ОТВАРЯНЕТО НА ПОРТА"
                << QPoint(32, 49) << QPoint(192, 112) << byEnter;
        }
    }

    void dialogs() {
        QFETCH(int, which);
        QFETCH(QString, caption);
        QFETCH(QSize, client);
        QFETCH(QString, text);
        QFETCH(QPoint, textAt);
        QFETCH(QPoint, buttonAt);
        QFETCH(bool, byEnter);

        const std::unique_ptr<QDialog> dialog = MakeDialog(which, nullptr);
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(dialog->size(), client);
        // As with the main window, equal limits mean a fixed size.
        QCOMPARE(dialog->minimumSize(), client);
        QCOMPARE(dialog->maximumSize(), client);
        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        // The title bar must be bare, with no button to close the dialog by.
        for (Qt::WindowType button : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                                      Qt::WindowContextHelpButtonHint,
                                      Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
            QVERIFY(!flags.testFlag(button));

        const QLabel* label = dialog->findChild<QLabel*>("Label1");
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->pos(), textAt);
        QCOMPARE(Describe(label->font()), TextFont);
        // The tint shows that the label has a black of its own; without it, black text could just
        // be the inherited default.
        QPalette tinted = dialog->palette();
        tinted.setColor(QPalette::WindowText, Qt::darkRed);
        dialog->setPalette(tinted);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));

        QPushButton* button = dialog->findChild<QPushButton*>("Button1");
        QVERIFY(button);
        // Both letters are Cyrillic, U+041E and U+041A. They look the same as a Latin "OK" but do
        // not compare equal to it, so the escapes keep the difference visible.
        QCOMPARE(button->text(), QString::fromUtf16(u"\u041E\u041A"));
        QCOMPARE(button->geometry(), QRect(buttonAt, QSize(89, 33)));
        QCOMPARE(Describe(button->font()), QString("Arial Black 21px bold"));
        // The focus chain is a ring that starts and ends at the dialog. The walk stops at the
        // first widget that Tab can reach, or back at the dialog if there is none, in which case
        // the comparison fails instead of looping for ever.
        QWidget* first = dialog->nextInFocusChain();
        while (first != dialog.get() && !(first->focusPolicy() & Qt::TabFocus))
            first = first->nextInFocusChain();
        QCOMPARE(first, button);

        QWidget* focused = nullptr;
        // Queued before exec(), which blocks until the dialog closes; the timer then fires inside
        // the dialog's own event loop. The dialog as context cancels the call if it is destroyed
        // first.
        QTimer::singleShot(0, dialog.get(), [&] {
            // Stored here because the focus matters while the dialog is open; it is compared once
            // exec() has returned.
            focused = dialog->focusWidget();
            // Enter goes to the widget that has the focus, as a real key press would, so this row
            // also depends on the button being focused at the start.
            if (byEnter)
                QTest::keyClick(focused ? focused : dialog.get(), Qt::Key_Return);
            else
                QTest::mouseClick(button, Qt::LeftButton);
        });
        // A dialog that ignores the button must fail the row, not hang it.
        QTimer::singleShot(5000, dialog.get(), [&] { dialog->done(-1); });
        // 1 is QDialog::Accepted. The time-out above ends the dialog with -1, which fails this
        // comparison.
        QCOMPARE(dialog->exec(), 1);
        QCOMPARE(focused, button);
    }

    // Without being given any ports, the dialog must offer COM1 as its single entry and report it
    // as selected.
    void portList() {
        const TForm2 dialog(nullptr);
        const QComboBox* ports = dialog.ComboBox1;
        QCOMPARE(ports, dialog.findChild<QComboBox*>("ComboBox1"));
        QVERIFY(!ports->isEditable());
        QCOMPARE(ports->geometry(), QRect(104, 62, 121, 32));
        QCOMPARE(Describe(ports->font()), TextFont);
        QCOMPARE(ports->count(), 1);
        QCOMPARE(ports->currentText(), QString("COM1"));
        QCOMPARE(dialog.SelectedPort(), QString("COM1"));
    }

    // The rows cover both placements: Form2 and Form3 open over their owner, while Form4 goes to
    // the centre of the screen whether it has an owner or not.
    void dialogPlacement_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<bool>("onScreen");
        QTest::newRow("Form2 over its owner") << 2 << true << false;
        QTest::newRow("Form3 over its owner") << 3 << true << false;
        QTest::newRow("Form4 with an owner") << 4 << true << true;
        QTest::newRow("Form4 alone") << 4 << false << true;
    }

    void dialogPlacement() {
        QFETCH(int, which);
        QFETCH(bool, owned);
        QFETCH(bool, onScreen);

        QWidget owner;
        // Without its frame, this rectangle has its centre at (289, 229), well away from the
        // middle of an ordinary screen.
        owner.setGeometry(40, 30, 500, 400);
        owner.show();
        // The size of the frame is reliable only once the window system has shown the window, so
        // both windows are waited for before their centres are read.
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        // Declared after owner and so destroyed before it; the owner would otherwise delete its
        // child first and leave the pointer dangling.
        const std::unique_ptr<QDialog> dialog = MakeDialog(which, owned ? &owner : nullptr);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Away from the screen's centre, so the two placements differ.
        QVERIFY(!NearlySame(owner.frameGeometry().center(), ScreenCentre()));
        const QPoint expected = onScreen ? ScreenCentre() : owner.frameGeometry().center();
        // The message gives both points, since the plain check would say only that it failed.
        QVERIFY2(NearlySame(dialog->frameGeometry().center(), expected),
                 qPrintable(QString("centre at %1,%2, expected %3,%4")
                                .arg(dialog->frameGeometry().center().x())
                                .arg(dialog->frameGeometry().center().y())
                                .arg(expected.x())
                                .arg(expected.y())));
    }
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
