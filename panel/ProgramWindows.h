// The program's four windows, created in the program's order with the program-wide pointers
// Form1..Form4 set, and cleared again when they go.
#pragma once

#include <memory>

#include "Unit1.h"
#include "Unit4.h"

class ProgramWindows {
public:
    explicit ProgramWindows(StartOptions options);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    TForm1& Main() const { return *form1_; }

private:
    std::unique_ptr<TForm1> form1_; // owns Form2 and Form3, which open over it
    std::unique_ptr<TForm4> form4_; // opens in the middle of the screen, so it has no owner
};
