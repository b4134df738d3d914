#include "ProgramWindows.h"

#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

ProgramWindows::ProgramWindows(StartOptions options)
    : form1_(std::make_unique<TForm1>(std::move(options))) {
    Form1 = form1_.get();
    Form2 = new TForm2(Form1);
    Form3 = new TForm3(Form1);
    Form4 = new TForm4(Form1);
}

ProgramWindows::~ProgramWindows() {
    form1_.reset();
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
}
