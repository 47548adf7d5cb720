// fileview: the line statistics of a text file, and its text page by page.
#include "console.h"
#include "fileview.h"
#include "panels.h"

int main() {
    StartConsole("fileview");
    StartPanels();
    RunFileview();
    EndProgram(0);
}
