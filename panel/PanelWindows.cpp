/*
 * Builds the main window, then the three dialogs as its children, so deleting the window deletes
 * them too and their pointers only need clearing.
 */
#include "panel/PanelWindows.h"

#include "panel/Unit2.h"
#include "panel/Unit3.h"
#include "panel/Unit4.h"

PanelWindows::PanelWindows(StartOptions options) : form1_(std::make_unique<TForm1>(std::move(options))) {
    Form1 = form1_.get();
    Form2 = new TForm2(Form1);
    Form3 = new TForm3(Form1);
    Form4 = new TForm4(Form1);
}

PanelWindows::~PanelWindows() { DestroyWindows(); }

void PanelWindows::DestroyWindows() {
    form1_.reset();
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
}
