// The window's controls as designed: names, texts, fonts, places and ranges.
#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <utility>

#include "common/SettingUnits.h"
#include "link/SettingRanges.h"
#include "panel/ActuatorRows.h"
#include "panel/SettingRows.h"
#include "panel/Unit1.h"
#include "widgets/Picture.h"
#include "widgets/UpDown.h"
#include "widgets/WindowLook.h"

namespace {

using Parent = QWidget* TForm1::*;

// One tab of the window. BuildPages creates the widget, stores it in the TForm1 member that `page`
// points to and adds it under the caption.
struct PageDesign {
    // A pointer to a member, not to a widget, so the table can be constexpr although no widget
    // exists yet.
    Parent page;
    const char* name;
    const char* caption;
};

// Black sets the text colour explicitly, while the other two keep the palette's. Brand also swaps
// the page font for a larger Times New Roman.
enum class LabelLook { Black, WindowText, Brand };

// One fixed label. It has no size, because MakeLabel fits the label to its text.
struct LabelDesign {
    Parent parent;
    QLabel* TForm1::* label;
    const char* name;
    const char* text;
    int x, y;
    LabelLook look = LabelLook::Black;
};

// `row` tells the many "Включи" apart for assistive technology.
struct ButtonDesign {
    Parent parent;
    QPushButton* TForm1::* button;
    const char* name;
    const char* text;
    // Null where the text is clear by itself, as for the two settings buttons; the accessible name
    // is then the text alone.
    const char* row;
    int x, y, w, h;
    // MakeButton does not connect this; BuildControls stores it beside the button in
    // commandButtons_.
    void (TForm1::*click)();
};

struct BarDesign {
    Parent parent;
    QProgressBar* TForm1::* bar;
    const char* name;
    const char* row;
    // `max` is the top of a range that starts at 0. Width and height are not given, as the bars
    // share BarSize.
    int x, y, max;
};

// The order here is the order of the tabs, and the first entry is the page shown at start.
constexpr PageDesign Pages[] = {
    {&TForm1::TabSheet1, "TabSheet1", "ПЕЧКА"},   {&TForm1::PageFuel, "ГОРИВО", "ГОРИВО"},
    {&TForm1::TabSheet3, "TabSheet3", "ТУРБИНА"}, {&TForm1::TabSheet2, "TabSheet2", "ОПЦИИ"},
    {&TForm1::TabSheet4, "TabSheet4", "Лог Файл"},
};

// The readings among these texts are placeholders: "12.5v" and "25c" stand until ShowVoltage and
// ShowTemperature replace them.
constexpr LabelDesign Labels[] = {
    {&TForm1::TabSheet1, &TForm1::Label1, "Label1", "ПЕЧКА", 24, 26},
    {&TForm1::TabSheet1, &TForm1::LabelPyrmeld, "LabelPyrmeld", "CALDRIVE K4TR", 456, 16,
     LabelLook::Brand},
    {&TForm1::TabSheet1, &TForm1::Label9, "Label9", "ЗАХРАНВАНЕ", 24, 170},
    {&TForm1::TabSheet1, &TForm1::Label6, "Label6", "12.5v", 380, 170},
    {&TForm1::TabSheet1, &TForm1::Label10, "Label10", "ТЕМПЕРАТУРА на КОРПУСА", 24, 218},
    {&TForm1::TabSheet1, &TForm1::Label11, "Label11", "25c", 380, 218},
    {&TForm1::PageFuel, &TForm1::Label16, "Label16", "РЕЖИМ ПАЛЕНЕ", 16, 85},
    {&TForm1::PageFuel, &TForm1::Label17, "Label17", "7.1 Hz", 352, 85},
    {&TForm1::PageFuel, &TForm1::Label19, "Label19", "РЕЖИМ ГОРЕНЕ 1", 16, 141},
    {&TForm1::PageFuel, &TForm1::Label18, "Label18", "7.1 Hz", 352, 141},
    {&TForm1::PageFuel, &TForm1::Label21, "Label21", "РЕЖИМ ГОРЕНЕ 2", 14, 197},
    {&TForm1::PageFuel, &TForm1::Label20, "Label20", "7.1 Hz", 350, 197},
    {&TForm1::TabSheet3, &TForm1::Label27, "Label27", "РЕЖИМ ПАЛЕНЕ", 16, 85},
    {&TForm1::TabSheet3, &TForm1::Label15, "Label15", TurbineLevelUnit, 352, 85},
    {&TForm1::TabSheet3, &TForm1::Label24, "Label24", "РЕЖИМ ГОРЕНЕ 1", 16, 141},
    {&TForm1::TabSheet3, &TForm1::Label28, "Label28", TurbineLevelUnit, 352, 141},
    {&TForm1::TabSheet3, &TForm1::Label22, "Label22", "РЕЖИМ ГОРЕНЕ 2", 14, 197},
    {&TForm1::TabSheet3, &TForm1::Label30, "Label30", TurbineLevelUnit, 352, 194},
    {&TForm1::TabSheet2, &TForm1::Label13, "Label13", "ВРЕМЕ на РАБОТА", 24, 34},
    {&TForm1::TabSheet2, &TForm1::Label14, "Label14", RunTimeMinutesUnit, 386, 34},
    {&TForm1::TabSheet4, &TForm1::Label12, "Label12", "ЗАПИШИ", 672, 24, LabelLook::WindowText},
};

// The actuators' buttons, from their rows, come between these two.
constexpr ButtonDesign HeaterButtons[] = {
    {&TForm1::TabSheet1, &TForm1::Button1, "Button1", "СТАРТ", "ПЕЧКА", 222, 25, 99, 33, &TForm1::Button1Click},
    {&TForm1::TabSheet1, &TForm1::Button2, "Button2", "СТОП", "ПЕЧКА", 336, 25, 99, 34, &TForm1::Button2Click},
};
// These sit on Panel1, below the tabs, so they stay in view whichever page is open.
constexpr ButtonDesign SettingsButtons[] = {
    {&TForm1::Panel1, &TForm1::Button11, "Button11", "Запис на Настройките в Печката", nullptr, 17, 60, 379, 33,
     &TForm1::Button11Click},
    {&TForm1::Panel1, &TForm1::Button12, "Button12", "Възстанови Заводските Настройки", nullptr, 418, 60, 379, 33,
     &TForm1::Button12Click},
};

// The limits follow what is written to the bars: ShowVoltage passes a raw byte, hence 255, and
// ShowTemperature passes degrees capped at 100. Change a limit together with its method.
constexpr BarDesign Bars[] = {
    {&TForm1::TabSheet1, &TForm1::ProgressBar8, "ProgressBar8", "ЗАХРАНВАНЕ", 456, 170, 255},
    {&TForm1::TabSheet1, &TForm1::ProgressBar9, "ProgressBar9", "ТЕМПЕРАТУРА на КОРПУСА", 456,
     218, 100},
};

constexpr QSize ClientSize{814, 424};
constexpr int PagesHeight = 309; // the bottom strip takes the rest
constexpr QSize BarSize{321, 33};
// The range of the actuators' bars, whose rows carry no maximum of their own.
constexpr int BarMax = 255;
constexpr QSize ActuatorButtonSize{99, 33};
// From an actuator's on button to its off button and to its bar.
constexpr int OffButtonOffset = 114;
// With an on button at x = 222, the off button lands at 222 + 114 = 336 and the bar at 222 + 234 =
// 456, the same columns as the heater's buttons and the bars in the table above.
constexpr int BarOffset = 234;
constexpr QSize EditSize{50, 32};
constexpr QSize UpDownSize{47, 32};

QFont PageFont() { return PixelFont("Arial", 21, true); }
QFont ButtonFont() { return PixelFont("Arial", 19, true); }

// The parent owns the control and deletes it. With a null parent, as for the pages, the caller
// must hand it to an owner.
template <typename Control>
Control* Make(QWidget* parent, const char* name) {
    auto* control = new Control(parent);
    control->setObjectName(name);
    return control;
}

// Changes a copy of the palette and sets it back, so the roles other than WindowText, the one a
// QLabel draws its text with, keep their colours.
void PaintBlack(QWidget* control) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    control->setPalette(palette);
}

QLabel* MakeLabel(QWidget* parent, const LabelDesign& design) {
    auto* label = Make<QLabel>(parent, design.name);
    label->setText(design.text);
    label->setFont(design.look == LabelLook::Brand ? PixelFont("Times New Roman", 29, true, true)
                                                   : PageFont());
    if (design.look == LabelLook::Black)
        PaintBlack(label);
    label->move(design.x, design.y);
    // Has to follow the text and the font, since the fitted size depends on both. The top left
    // corner stays where move put it.
    label->adjustSize();
    return label;
}

QPushButton* MakeButton(QWidget* parent, const ButtonDesign& design) {
    auto* button = Make<QPushButton>(parent, design.name);
    button->setText(design.text);
    // The row's name goes first: "СТАРТ" in the row "ПЕЧКА" is announced as "ПЕЧКА СТАРТ".
    button->setAccessibleName(design.row ? QString("%1 %2").arg(design.row, design.text)
                                         : QString(design.text));
    button->setFont(ButtonFont());
    button->setGeometry(design.x, design.y, design.w, design.h);
    return button;
}

QProgressBar* MakeBar(QWidget* parent, const BarDesign& design) {
    auto* bar = Make<QProgressBar>(parent, design.name);
    bar->setAccessibleName(design.row);
    bar->setRange(0, design.max);
    // A new QProgressBar has no value yet; 0 gives it a defined, empty state until the first
    // reading.
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setGeometry(QRect({design.x, design.y}, BarSize));
    return bar;
}

// The edit box at the row's place with its spinner right of it.
UpDown* MakeSpinner(QWidget* page, const SettingRow& row, QLineEdit*& edit) {
    // `edit` is a reference to the caller's pointer, so one call delivers both widgets: the edit
    // box through it and the spinner as the result. The box is made first because the spinner is
    // built on it.
    edit = Make<QLineEdit>(page, row.editName);
    edit->setAccessibleName(row.caption);
    edit->setFont(PageFont());
    edit->setAlignment(Qt::AlignCenter);
    edit->setGeometry(QRect({row.x, row.y}, EditSize));
    // The limits come from the link's range table rather than from the row, so the row only gives
    // the position.
    const SettingRange& range = RangeOf(row.setting);
    auto* spinner = new UpDown(edit, range.lowest, range.highest, row.position, page);
    spinner->setObjectName(row.spinnerName);
    spinner->setAccessibleName(row.caption);
    // The edit box is 50 wide, so for a row at x = 100 the spinner starts at 150, with no gap.
    spinner->setGeometry(QRect({row.x + EditSize.width(), row.y}, UpDownSize));
    // Locked spinners are locked from the start, edit box included.
    if (row.use == SpinnerUse::Locked) {
        // Neither EnableAllControls nor EnableSettingSpinners turns a locked row on, so this state
        // lasts.
        edit->setEnabled(false);
        spinner->setEnabled(false);
    }
    return spinner;
}

Picture* MakePicture(QWidget* parent, const char* name, const QRect& place, const char* resource) {
    auto* picture = Make<Picture>(parent, name);
    picture->setGeometry(place);
    picture->SetPicture(QPixmap(resource));
    return picture;
}

} // namespace

// The order of the build steps matters: BuildControls places its widgets on the pages and on
// Panel1 through members that BuildPages and BuildBottomStrip fill, and these two need the client
// widget.
void TForm1::BuildWindow() {
    setObjectName("Form1");
    setWindowTitle("VELMORAND CALDRIVE 2.0 K4TR");
    // CustomizeWindowHint drops the default title bar buttons, and the hints after it add back the
    // wanted ones. Maximize is left out, in keeping with the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(":/pyrmeld.png"));
    setFont(PixelFont("Tahoma", 11, false));

    BuildMenu();
    auto* client = new QWidget(this);
    client->setFixedSize(ClientSize);
    setCentralWidget(client);
    BuildPages(client);
    BuildBottomStrip(client);
    BuildControls();

    // The window follows its client area and the menu bar and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Applies the fixed size at once instead of at the next layout event, so the centring below
    // works with the final size.
    layout()->activate();
    CentreWindowOn(this, ScreenCentre());
}

void TForm1::BuildMenu() {
    menuBar()->setObjectName("MainMenu1");
    // The items are actions placed directly on the menu bar, so a click triggers them without
    // opening a drop-down menu. The menu bar owns them.
    const auto addMenuItem = [this](const char* name, const char* text) {
        QAction* action = menuBar()->addAction(text);
        action->setObjectName(name);
        return action;
    };
    Config1 = addMenuItem("Config1", "Конфигурация");
    N2 = addMenuItem("N2", "За Програмата");
    N1 = addMenuItem("N1", "Автор");
    Trends1 = addMenuItem("Trends1", "Графика");
    Trends1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    Service1 = addMenuItem("Service1", "Сервиз");
    Service1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
}

void TForm1::BuildPages(QWidget* client) {
    PageControl1 = Make<QTabWidget>(client, "PageControl1");
    PageControl1->setGeometry(0, 0, ClientSize.width(), PagesHeight);
    PageControl1->tabBar()->setFont(PageFont());
    for (const PageDesign& design : Pages) {
        // Made without a parent because addTab takes the page over and gives it to the tab widget.
        this->*design.page = Make<QWidget>(nullptr, design.name);
        PageControl1->addTab(this->*design.page, design.caption);
    }
    PageControl1->setCurrentIndex(0);
}

void TForm1::BuildBottomStrip(QWidget* client) {
    Panel1 = Make<QWidget>(client, "Panel1");
    // The strip gets 424 - 309 = 115 pixels of height. The status label ends at 6 + 48 = 54 and
    // the buttons run from 60 to 93, so all of them fit.
    Panel1->setGeometry(0, PagesHeight, ClientSize.width(), ClientSize.height() - PagesHeight);
    LabelPechka = Make<QLabel>(Panel1, "LabelPechka");
    LabelPechka->setText("ПЕЧКА ИЗКЛЮЧЕНА");
    LabelPechka->setFont(PixelFont("Arial", 29, true));
    LabelPechka->setAlignment(Qt::AlignCenter);
    LabelPechka->move(17, 6);
    // Fixed rather than fitted to the text, because the status changes at run time and is centred.
    // From 17 to 17 + 780 = 797 it spans the same width as the two buttons below it.
    LabelPechka->setFixedSize(780, 48);
}

// The designed controls of the pages and the bottom strip, which BuildPages and BuildBottomStrip
// made.
void TForm1::BuildControls() {
    for (const LabelDesign& design : Labels)
        this->*design.label = MakeLabel(this->*design.parent, design);
    for (const BarDesign& design : Bars)
        this->*design.bar = MakeBar(this->*design.parent, design);
    // Every command button must pass through here: EnableAllControls and DisableAllControls walk
    // commandButtons_, so a button made any other way would stay usable while the rest are locked.
    const auto addButton = [this](const ButtonDesign& design) {
        this->*design.button = MakeButton(this->*design.parent, design);
        commandButtons_.push_back({this->*design.button, design.click});
    };
    // Qt's default Tab order follows creation, so the order of these loops is also the order in
    // which the keyboard reaches the controls of a page.
    for (const ButtonDesign& design : HeaterButtons) addButton(design);
    for (const ActuatorRow& row : ActuatorRows) {
        const int x = row.buttonsAt.x(), y = row.buttonsAt.y();
        const auto [w, h] = std::pair(ActuatorButtonSize.width(), ActuatorButtonSize.height());
        // The rows are turned into the same design structs as the fixed tables, so both kinds of
        // control go through the same Make functions. The look is omitted and defaults to Black.
        this->*row.label = MakeLabel(this->*row.page, {row.page, row.label, row.labelName, row.name,
                                                        row.labelAt.x(), row.labelAt.y()});
        addButton({row.page, row.onButton, row.onButtonName, "Включи", row.name, x, y, w, h, row.onClick});
        addButton({row.page, row.offButton, row.offButtonName, "Изключи", row.name, x + OffButtonOffset, y, w, h,
                   row.offClick});
        this->*row.bar = MakeBar(this->*row.page, {row.page, row.bar, row.barName, row.name, x + BarOffset, y, BarMax});
    }
    for (const ButtonDesign& design : SettingsButtons) addButton(design);
    // The last argument hands over the row's edit member by reference, and MakeSpinner fills it.
    for (const SettingRow& row : SettingRows)
        this->*row.spinner = MakeSpinner(this->*row.page, row, this->*row.edit);

    // Timer3Timer blinks this one in step with LabelPyrmeld while Running is set.
    Image1 = MakePicture(TabSheet1, "Image1", {704, 8, 57, 59}, ":/flame.png");

    Memo1 = Make<QPlainTextEdit>(TabSheet4, "Memo1");
    Memo1->setFont(PageFont());
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A long line keeps to one row and is reached by scrolling sideways.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setGeometry(0, 0, 641, 270);
    Image2 = MakePicture(TabSheet4, "Image2", {672, 62, 92, 97}, ":/floppy.png");
    Image2->setCursor(Qt::PointingHandCursor);
    // A picture has no text for assistive technology to read, so it repeats that of Label12 above
    // it.
    Image2->setAccessibleName("ЗАПИШИ");
}
