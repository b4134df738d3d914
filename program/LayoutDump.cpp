/*
 * Builds the program's windows around an in-process heater and gathers their geometry, codes and
 * colours into one JSON object. DumpLayout sets the order: open the port, show the windows off
 * screen, run the ticks by hand, then measure. Collect and TabsOf call each other and add to the
 * same `controls` and `tabs` objects, so names from any depth of a window land in one flat map. A
 * panel that is not connected after the ticks ends the run before the output file is touched.
 */
#include "program/LayoutDump.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenuBar>
#include <QSaveFile>
#include <QTabBar>
#include <QTabWidget>
#include <cstdio>
#include <memory>
#include <qcustomplot.h>

#include "panel/ActuatorRows.h"
#include "program/ProgramWindows.h"
#include "service/ServiceWindow.h"
#include "simulator/InProcessHeater.h"
#include "trends/TrendsChart.h"
#include "trends/TrendsWindow.h"
#include "widgets/RubyGraphite.h"

namespace {

constexpr const char* HeaterPort = "layout";
// The connecting tick and enough after it for a script to see the poll cycle come round twice.
constexpr int Ticks = 7;

QJsonObject Rectangle(const QRect& rect) {
    return {{"x", rect.x()}, {"y", rect.y()}, {"width", rect.width()}, {"height", rect.height()}};
}

// `rect` is in the widget's own coordinates. Only its corner is mapped, so a direct child at (10,
// 20) with the rect (0, 0, 80, 25) gives (10, 20, 80, 25). `window` must be an ancestor of
// `widget`, as mapTo requires.
QRect PlaceIn(const QWidget& window, const QWidget& widget, const QRect& rect) {
    return {widget.mapTo(&window, rect.topLeft()), rect.size()};
}

// Qt names some of the widgets it makes inside its own (qt_spinbox_lineedit, ...).
bool Named(const QObject& object) {
    return !object.objectName().isEmpty() && !object.objectName().startsWith(QLatin1String("qt_"));
}

void Collect(QWidget& window, QWidget& parent, QJsonObject& controls, QJsonObject& tabs);

// Returns the tabs' rectangles and texts in index order; the widgets on the pages go into
// `controls` on the way.
QJsonArray TabsOf(QWidget& window, QTabWidget& pages, QJsonObject& controls, QJsonObject& tabs) {
    QJsonArray list;
    const int shown = pages.currentIndex();
    for (int index = 0; index < pages.count(); ++index) {
        pages.setCurrentIndex(index);
        // Delivers the layout requests the page change posted, so the geometry read below is not
        // that of the page before it was laid out.
        QCoreApplication::sendPostedEvents();
        QWidget& page = *pages.widget(index);
        if (Named(page)) controls[page.objectName()] = Rectangle(PlaceIn(window, page, page.rect()));
        Collect(window, page, controls, tabs);
        // tabRect is in the tab bar's coordinates, so it is mapped from the bar and not from the
        // page.
        QJsonObject tab = Rectangle(PlaceIn(window, *pages.tabBar(), pages.tabBar()->tabRect(index)));
        tab["text"] = pages.tabText(index);
        list.append(tab);
    }
    pages.setCurrentIndex(shown);
    QCoreApplication::sendPostedEvents();
    return list;
}

// Walks depth first. A widget that fails Named is left out, but its children are still visited.
// When two widgets share a name, the one visited later replaces the earlier.
void Collect(QWidget& window, QWidget& parent, QJsonObject& controls, QJsonObject& tabs) {
    for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A dialog or window of its own is not laid out in this one.
        if (child->isWindow()) continue;
        if (Named(*child)) controls[child->objectName()] = Rectangle(PlaceIn(window, *child, child->rect()));
        if (auto* pages = qobject_cast<QTabWidget*>(child)) {
            tabs[pages->objectName()] = TabsOf(window, *pages, controls, tabs);
            // TabsOf has walked the pages with each in front; the plain walk below would measure
            // them again while hidden.
            continue;
        }
        Collect(window, *child, controls, tabs);
    }
    // Menu entries are actions, not widgets, so the child walk cannot find them; their places come
    // from the bar once the walk reaches it as `parent`.
    if (auto* menu = qobject_cast<QMenuBar*>(&parent))
        for (QAction* item : menu->actions())
            if (Named(*item)) controls[item->objectName()] = Rectangle(PlaceIn(window, *menu, menu->actionGeometry(item)));
}

QJsonObject CommandCodes() {
    QJsonObject codes;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int code = 0; code < 256; ++code)
        if (const std::string_view name = CommandName(static_cast<std::uint8_t>(code)); !name.empty())
            codes[QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))] = code;
    return codes;
}

QJsonArray ActuatorCodes() {
    QJsonArray actuators;
    for (const ActuatorRow& row : ActuatorRows)
        actuators.append(QJsonObject{{"name", QString::fromUtf8(row.name)}, {"on", CodeOf(row.on)}, {"off", CodeOf(row.off)}});
    return actuators;
}

// The chart's colours are read from its graphs' pens, so they are the ones it draws with.
// QColor::name() writes them as #rrggbb, pure red being "#ff0000".
QJsonObject Colours(const TrendsChart& chart) {
    QJsonObject palette;
    for (const RubyGraphite::NamedColour& named : RubyGraphite::Palette)
        palette[QLatin1String(named.name)] = RubyGraphite::Colour(named).name();
    return {{"palette", palette},
            {"chart", QJsonObject{{"voltage", chart.Voltage()->pen().color().name()},
                                  {"temperature", chart.Temperature()->pen().color().name()}}}};
}

} // namespace

QJsonObject WindowLayout(QWidget& window) {
    QJsonObject controls, tabs;
    // The window is both the reference and the first parent, so it gets no entry of its own in
    // `controls`.
    Collect(window, window, controls, tabs);
    return {{"client", QJsonObject{{"width", window.width()}, {"height", window.height()}}},
            {"controls", controls},
            {"tabs", tabs}};
}

int DumpLayout(const QString& fileName) {
    // Declared before the windows so it is destroyed after them, as the port's callback keeps a
    // reference to it.
    InProcessHeater heater;
    StartOptions options;
    options.inProcessPort = {HeaterPort, [&heater] { return heater.Open(); }};
    const ProgramWindows windows(std::move(options));
    const auto service = windows.MakeServiceWindow();
    TForm1& form = *Form1;

    // Open before the window shows, its start-up leaves the ports alone: nothing is probed, no
    // dialog comes, no poll tick runs and no port is saved.
    if (!form.Port.OpenPort(HeaterPort)) {
        std::fprintf(stderr, "pyrmeld: the simulated heater of the layout did not open\n");
        return 1;
    }
    for (QWidget* window : std::initializer_list<QWidget*>{&form, service.get()}) {
        // Set before show(), which still lays the window out and so gives real sizes, but puts
        // nothing on the screen.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
    }
    QJsonArray ticks;
    for (int tick = 0; tick < Ticks; ++tick) {
        // Without this each tick's array would also hold the codes of the ticks before it.
        heater.Heater().ClearReceived();
        form.Timer1Timer();
        QJsonArray codes;
        for (const std::uint8_t code : heater.Heater().ReceivedCommands()) codes.append(code);
        ticks.append(codes);
    }
    // Read after the ticks, since the connecting happens in them and not in OpenPort.
    const bool connected = form.Connected;
    const QJsonObject layout{{"windows", QJsonObject{{form.objectName(), WindowLayout(form)},
                                                     {service->objectName(), WindowLayout(*service)}}},
                             {"commands", CommandCodes()},
                             {"actuators", ActuatorCodes()},
                             {"ticks", ticks},
                             {"colours", Colours(*windows.Trends().Chart)}};
    // Not closed: the close saves the selected port, and the dump leaves the user's settings
    // alone. Destroying the windows closes the port.
    if (!connected) {
        std::fprintf(stderr, "pyrmeld: the panel did not connect to the simulated heater of the layout\n");
        return 1;
    }
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failed write
    // leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(layout).toJson()) < 0 || !file.commit()) {
        std::fprintf(stderr, "pyrmeld: cannot write %s: %s\n", qUtf8Printable(fileName), qUtf8Printable(file.errorString()));
        return 1;
    }
    return 0;
}
