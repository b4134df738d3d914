#include "program/ProgramWindows.h"

#include <QAction>

#include "service/ServiceWindow.h"

ProgramWindows::ProgramWindows(StartOptions options) : PanelWindows(std::move(options)) {
    // From the start, so the chart shows the session since then whenever it is opened.
    Main().Feed.Subscribe(history_.get());
    trends_ = new TrendsWindow(*history_, &Main());
    QObject::connect(Main().Trends1, &QAction::triggered, trends_, &TrendsWindow::Present);
}

ProgramWindows::~ProgramWindows() { DestroyWindows(); }

std::unique_ptr<ServiceWindow> ProgramWindows::MakeServiceWindow() const {
    auto service = std::make_unique<ServiceWindow>(Main(), &Main(), *history_);
    QObject::connect(Main().Service1, &QAction::triggered, service.get(), &ServiceWindow::Present);
    return service;
}
