// fileview: the line statistics of a text file, and its text page by page.
// Its only arguments are --help and --version.
#include "console.h"
#include "program_arguments.h"
#include "fileview.h"
#include "panels.h"

namespace {

// The compiler joins these adjacent literals into one string, so each line needs its own \n. The
// text repeats facts held in code and must change with them: 80 x 25 is the window RunFileview
// sets at its end, and "t, T" is its UpperCase test.
constexpr char Usage[] =
    "Usage: fileview\n"
    "       fileview --help | --version\n"
    "\n"
    "Asks for the name of a text file, counts its lines and finds its longest\n"
    "line, reports both and, on a yes, shows the file page by page. An empty\n"
    "name reads standard input (fileview < notes.txt). The texts are\n"
    "Lithuanian. It draws on /dev/tty, at least 80 x 25, which should use the\n"
    "locale's character set (LC_ALL, LC_CTYPE, LANG; UTF-8 shows every glyph),\n"
    "in 24-bit colour where COLORTERM is truecolor.\n"
    "\n"
    "Keys:\n"
    "  the file name  typed as a line: Backspace, Esc (the whole line), Enter\n"
    "  t, T           show the text; any other key ends the program\n"
    "  Enter          the next page\n"
    "  Ctrl-C         the break: ^C, and the program ends\n"
    "\n"
    "An open, a count or a read that takes more than a second shows its\n"
    "progress on the last row: the bytes read (of the size, with the per cent,\n"
    "for a regular file or a block device), the lines so far, the name of a\n"
    "named pipe that waits for its writer.\n"
    "\n"
    "Exit status: 0 at the normal end; 1 without a terminal; 64 for a wrong\n"
    "argument; the file's error code after a failure (2 not found, 3 path not\n"
    "found, 4 too many open files, 5 access denied, 6 standard input closed,\n"
    "123 invalid name); 160 or 161 when a write or a read fails; 255 after\n"
    "Ctrl-C.\n"
    "\n"
    "Manual page: fileview(1).\n";

}  // namespace

int main(int argc, char** argv) {
    // Any argument, even a wrong one, is answered here and its result becomes the exit status; the
    // console and the panels are not started on this path.
    if (argc > 1) return AnswerProgramArguments(argc, argv, ProgramDescription{"fileview", Usage});
    StartConsole("fileview");
    // Must come before RunFileview, which saves CurrentAttribute on entry and clears the screen
    // with it at the end: the black background set here is the one restored.
    StartPanels();
    RunFileview();
    EndProgram(0);
}
