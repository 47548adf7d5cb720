// zorvik: framed text windows painted straight into the PC screen's cells.
// Enter, typed text, F9 and F10 drive it; its only arguments are --help and
// --version.
#include <sysexits.h>

#include <cstdio>
#include <cstring>

#include "console.h"
#include "demo.h"

namespace {

constexpr char Usage[] =
    "Usage: zorvik\n"
    "       zorvik --help | --version\n"
    "\n"
    "Shows framed text windows on an 80 x 25 colour text screen at the top left\n"
    "of the terminal: a title bar, a key bar and three numbered windows; what is\n"
    "typed goes into window 3. The texts are Lithuanian. It draws on /dev/tty,\n"
    "which should use UTF-8 (24-bit colour where COLORTERM is truecolor).\n"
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

// What each accepted argument prints.
struct Answer {
    const char* argument;
    const char* text;
};

constexpr Answer Answers[] = {
    {"--help", Usage},                             // what the program does, its keys and statuses
    {"--version", "zorvik " PROJECT_VERSION "\n"},  // its name and version
};

// A write to standard output that fails gives sysexits' I/O error status.
int Print(const char* text) {
    return std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0 ? EX_IOERR : 0;
}

// sysexits' usage status, which no DOS error code shares.
int Refuse(const char* argument) {
    std::fprintf(stderr, "zorvik: takes no arguments but --help and --version, not \"%s\" (see zorvik --help)\n",
                 argument);
    return EX_USAGE;
}

// --help and --version are answered on standard output, with no terminal;
// any other argument is refused.
int AnswerArguments(int argc, char** argv) {
    for (const Answer& answer : Answers) {
        if (std::strcmp(argv[1], answer.argument) == 0) return argc == 2 ? Print(answer.text) : Refuse(argv[2]);
    }
    return Refuse(argv[1]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return AnswerArguments(argc, argv);
    StartConsole("zorvik");
    ShowStartScreen();
    RunWindowStage();
    EndProgram(0);
}
