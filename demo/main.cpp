// zorvik: framed text windows painted straight into the PC screen's cells.
// Enter, typed text, F9 and F10 drive it; its only arguments are --help and
// --version.
#include "console.h"
#include "program_arguments.h"
#include "demo.h"

namespace {

constexpr char Usage[] =
    "Usage: zorvik\n"
    "       zorvik --help | --version\n"
    "\n"
    "Shows framed text windows on an 80 x 25 colour text screen at the top left\n"
    "of the terminal: a title bar, a key bar and three numbered windows; what is\n"
    "typed goes into window 3. The texts are Lithuanian. It draws on /dev/tty,\n"
    "which should use the locale's character set (LC_ALL, LC_CTYPE, LANG;\n"
    "UTF-8 shows every glyph), in 24-bit colour where COLORTERM is truecolor.\n"
    "\n"
    "Keys:\n"
    "  Enter        at the first prompt: on to the windows; then the next row\n"
    "  characters   written into window 3\n"
    "  F9           window 3's frame in the next style\n"
    "  F10          ends the program\n"
    "  Ctrl-C       the break: ^C, and the program ends\n"
    "\n"
    "Exit status: 0 after F10; 1 without a terminal; 64 for a wrong argument;\n"
    "160 or 161 when the terminal fails a write or a read; 255 after Ctrl-C.\n"
    "\n"
    "Manual page: zorvik(1).\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return AnswerProgramArguments(argc, argv, ProgramDescription{"zorvik", Usage});
    StartConsole("zorvik");
    ShowStartScreen();
    RunWindowStage();
    EndProgram(0);
}
