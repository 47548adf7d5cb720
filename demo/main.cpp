// zorvik: framed text windows painted straight into the PC screen's cells.
// No arguments; Enter, typed text, F9 and F10 drive it.
#include "console.h"
#include "demo.h"

int main() {
    StartConsole("zorvik");
    ShowStartScreen();
    RunWindowStage();
    EndProgram(0);
}
