#include "ProgramWindows.h"

#include <QAction>

#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

ProgramWindows::ProgramWindows(StartOptions options)
    : form1_(std::make_unique<TForm1>(std::move(options))) {
    Form1 = form1_.get();
    Form2 = new TForm2(Form1);
    Form3 = new TForm3(Form1);
    Form4 = new TForm4(Form1);
    // From the start, so the chart shows the session since then whenever it is opened.
    Form1->Feed.Subscribe(history_.get());
    trends_ = new TrendsWindow(*history_, Form1);
    QObject::connect(Form1->Trends1, &QAction::triggered, trends_, &TrendsWindow::Present);
}

ProgramWindows::~ProgramWindows() {
    form1_.reset();
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
}
