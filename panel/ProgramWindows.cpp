#include "ProgramWindows.h"

#include "Unit2.h"
#include "Unit3.h"

ProgramWindows::ProgramWindows(StartOptions options)
    : form1_(std::make_unique<TForm1>(std::move(options))) {
    Form1 = form1_.get();
    Form2 = new TForm2(Form1);
    Form3 = new TForm3(Form1);
    form4_ = std::make_unique<TForm4>(nullptr);
    Form4 = form4_.get();
}

ProgramWindows::~ProgramWindows() {
    form4_.reset();
    form1_.reset();
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
}
