/*
 * Runs a command in a tmux server of its own and reads back what its pane shows as cells with PC
 * colours. The constructor makes a temporary directory, writes the wrapper scripts there and
 * starts the server on a socket beside them. Input goes in through send-keys; Capture turns
 * capture-pane's text into a CapturedScreen by way of ParseLine and a Pen, and the waiting methods
 * repeat such looks until a condition holds. The exit status, the terminal settings and the
 * program's pid come from files in the same directory, so these last only as long as the pane
 * object.
 */
#include "tmux_pane.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "pc_colours.h"
#include "program_run.h"

namespace {

// Runs a program with arguments (no shell) and returns what it printed.
std::string Run(const std::vector<std::string>& arguments) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        // The pointers lead into the strings of arguments, which the child keeps in its own copy
        // of memory until execvp replaces it.
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit leaves out the exit handlers and the stdio buffers
        // inherited from the parent, which would otherwise be run and flushed twice.
        _exit(127);
    }
    // The parent's write end must go before the loop, or read would never report the end of the
    // output.
    close(out[1]);
    std::string result;
    std::array<char, 4096> buffer;
    ssize_t got;
    while ((got = read(out[0], buffer.data(), buffer.size())) > 0) result.append(buffer.data(), static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    // Waiting comes after the reading, since a child with more output than the pipe holds would
    // block and never end. The status is dropped, so callers learn of a failure only from the
    // output.
    waitpid(child, &status, 0);
    return result;
}

// The colours and marks in force while a capture is parsed. A colour of -1 is the terminal's
// default, which has no PC number.
struct Pen {
    int foreground = -1;
    int background = -1;
    bool blink = false;
    bool reverse = false;
    bool lineDrawing = false;  // between the SO and SI capture-pane marks the line-drawing set's cells with
};

// The line-drawing set (DEC special graphics) as a VT100 shows bytes
// 5Fh-7Eh, which capture-pane gives as they were sent.
const char* const LineDrawingGlyphs[32] = {
    " ", "◆", "▒", "␉", "␌", "␍", "␊", "°", "±", "␤", "␋", "┘", "┐", "┌", "└", "┼",
    "⎺", "⎻", "─", "⎼", "⎽", "├", "┤", "┴", "┬", "│", "≤", "≥", "π", "≠", "£", "·",
};

// Takes a colour given as "5;n" or "2;r;g;b" after 38 or 48.
int ExtendedColour(const std::vector<int>& p, size_t& i) {
    // On entry i is at the 38 or 48; it is left on the last number used, so that the caller's ++i
    // reaches the next code. In 38;5;12;7 it moves from 0 to 2, and 7 is then read as reverse.
    if (i + 1 < p.size() && p[i + 1] == 5 && i + 2 < p.size()) {
        i += 2;
        return PcFromTerminalNumber(p[i]);
    }
    if (i + 1 < p.size() && p[i + 1] == 2 && i + 4 < p.size()) {
        i += 4;
        return PcFromRgb(static_cast<unsigned>(p[i - 2]), static_cast<unsigned>(p[i - 1]), static_cast<unsigned>(p[i]));
    }
    return NotAPcColour;
}

// Codes apply from left to right, later ones over earlier ones, and unlisted codes change nothing.
// The bright ranges land on terminal numbers 8 to 15: 93 gives 93 - 90 + 8 = 11.
void ApplySgr(Pen& pen, const std::vector<int>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
        const int v = p[i];
        if (v == 0) pen = Pen{};
        else if (v == 5) pen.blink = true;
        else if (v == 25) pen.blink = false;
        else if (v == 7) pen.reverse = true;
        else if (v == 27) pen.reverse = false;
        else if (v >= 30 && v <= 37) pen.foreground = PcFromTerminalNumber(v - 30);
        else if (v == 38) pen.foreground = ExtendedColour(p, i);
        else if (v == 39) pen.foreground = -1;
        else if (v >= 40 && v <= 47) pen.background = PcFromTerminalNumber(v - 40);
        else if (v == 48) pen.background = ExtendedColour(p, i);
        else if (v == 49) pen.background = -1;
        else if (v >= 90 && v <= 97) pen.foreground = PcFromTerminalNumber(v - 90 + 8);
        else if (v >= 100 && v <= 107) pen.background = PcFromTerminalNumber(v - 100 + 8);
    }
}

// A missing number counts as 0, so an empty body, as in ESC[m, becomes a single 0 and resets the
// pen.
std::vector<int> SgrParameters(const std::string& body) {
    std::vector<int> p;
    std::stringstream in(body);
    std::string part;
    while (std::getline(in, part, ';')) p.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    if (p.empty()) p.push_back(0);
    return p;
}

// Expects the first byte of a character: 0xE2 shifted right by four is 0xE, so three bytes.
size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    return 4;
}

// Fills one row, counted from 0, with one cell per character. The pen is the caller's and carries
// its state on to the next line; cells past the end of the text keep what Capture put there.
void ParseLine(const std::string& line, CapturedScreen& screen, int row, Pen& pen) {
    int column = 0;
    size_t i = 0;
    while (i < line.size() && column < screen.columns) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            // The first of these letters ends the sequence, and only m has an effect. For ESC[31m
            // at i = 0, end is 4 and the body is the two characters from 2, "31".
            const size_t end = line.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
            if (end == std::string::npos) break;
            if (line[end] == 'm') ApplySgr(pen, SgrParameters(line.substr(i + 2, end - i - 2)));
            i = end + 1;
            continue;
        }
        // The marks switch the set without taking up a column.
        if (line[i] == '\x0e' || line[i] == '\x0f') {
            pen.lineDrawing = line[i++] == '\x0e';
            continue;
        }
        const auto lead = static_cast<unsigned char>(line[i]);
        const size_t length = Utf8Length(lead);
        CapturedCell& cell = screen.cells[static_cast<size_t>(row * screen.columns + column)];
        // The range has 32 bytes, one for each table entry: q is 0x71, so entry 18, the horizontal
        // line. Bytes outside it are taken as they are even between the marks.
        const bool drawn = pen.lineDrawing && lead >= 0x5F && lead <= 0x7E;
        cell = CapturedCell{drawn ? LineDrawingGlyphs[lead - 0x5F] : line.substr(i, length), pen.foreground,
                            pen.background, pen.blink, pen.reverse};
        i += length;
        ++column;
    }
}

}  // namespace

// Packs the colours as a PC attribute byte: blink in bit 7, background in bits 4 to 6, foreground
// below. Blinking 14 on 1 gives 0x9E. The background has only three bits, so a bright one gives
// -1, as a default colour does.
int CapturedCell::Attribute() const {
    if (foreground < 0 || background < 0 || background > 7) return -1;
    return (blink ? 0x80 : 0) | background << 4 | foreground;
}

// A blank shows no foreground, so only its background is compared: a space in 7 on 1 looks as 0x1E
// does. A reversed blank shows its foreground, so it goes through the full comparison. Passing -1
// asks for a cell that has no PC attribute.
bool CapturedCell::LooksAs(int attribute) const {
    const bool blank = glyph == " " || glyph.empty();
    if (blank && !reverse && attribute >= 0) return background == (attribute >> 4 & 7);
    return Attribute() == attribute;
}

// Columns and rows count from 1, as the cursor does: with 80 columns, At(1, 2) is cell 80. Keep
// the column within the width, as only the combined index is checked.
const CapturedCell& CapturedScreen::At(int column, int row) const {
    return cells.at(static_cast<size_t>((row - 1) * columns + (column - 1)));
}

// Both ends are included, and a negative end means the last column. Positions are cells, not
// bytes, as a glyph may take several bytes.
std::string CapturedScreen::Text(int row, int from, int to) const {
    if (to < 0) to = columns;
    std::string text;
    for (int column = from; column <= to; ++column) text += At(column, row).glyph;
    return text;
}

bool CapturedScreen::AllAttribute(int row, int from, int to, int attribute) const {
    for (int column = from; column <= to; ++column) {
        if (!At(column, row).LooksAs(attribute)) return false;
    }
    return true;
}

std::string CapturedScreen::Dump() const {
    std::string text;
    // The bar marks the right edge, so that trailing blanks can be seen.
    for (int row = 1; row <= rows; ++row) text += Text(row) + "|\n";
    return text + "cursor " + std::to_string(cursorColumn) + "," + std::to_string(cursorRow) + "\n";
}

TmuxPane::TmuxPane(const std::string& command, int columns, int rows, const std::string& environment) {
    char pattern[] = "/tmp/tmuxpane.XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    // The server's socket lives in the pane's own directory, so that it goes
    // with it: tmux leaves its socket behind when the server ends.
    socket_ = directory_ + "/socket";
    const std::string d = directory_;
    // The scripts must be in place before new-session, which runs run.sh at once. The environment
    // text and the command are read by a shell, so the caller does any quoting.
    WriteProgramScripts(d, environment + " exec " + command, "unset COLORTERM\nexport LANG=C.UTF-8\ntrap : INT QUIT\n");
    // The empty configuration keeps the user's own tmux settings out, and -d lets the session
    // start without a terminal.
    RunTmux({"-f", "/dev/null", "new-session", "-d", "-s", "main", "-x", std::to_string(columns), "-y",
             std::to_string(rows), "sh " + d + "/run.sh"});
    // Kept for the destructor, which needs it once the server no longer answers. Empty output
    // gives 0, and then there is nothing to wait for.
    serverPid_ = std::atoi(RunTmux({"display", "-p", "#{pid}"}).c_str());
}

// The server is ended and waited for before its directory goes, so that
// nothing it runs can write there any more.
TmuxPane::~TmuxPane() {
    RunTmux({"kill-server"});
    if (serverPid_ > 0) Within(std::chrono::seconds(5), [&] { return ProcessEnded(serverPid_); });
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

// The socket option keeps each call on this pane's server and off any other the user has running.
// Arguments pass unchanged, with no shell between.
std::string TmuxPane::RunTmux(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"tmux", "-S", socket_};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Run(command);
}

// Here a shell splits the text, so quotes and redirections work and special characters need
// quoting.
std::string TmuxPane::Tmux(const std::string& arguments) const {
    return Run({"sh", "-c", "tmux -S " + socket_ + " " + arguments});
}

// Names are looked up by tmux, so "Enter" presses that key, while Literal would type its five
// letters.
void TmuxPane::Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> arguments{"send-keys", "-t", "main"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    RunTmux(arguments);
}

void TmuxPane::Literal(const std::string& text) { RunTmux({"send-keys", "-t", "main", "-l", text}); }

// Each byte goes as two hex digits, a newline as 0a, so control bytes and bytes that are not valid
// text get through too.
void TmuxPane::Bytes(const std::string& bytes) {
    std::vector<std::string> arguments{"send-keys", "-t", "main", "-H"};
    char hex[3];
    for (unsigned char byte : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        arguments.push_back(hex);
    }
    RunTmux(arguments);
}

CapturedScreen TmuxPane::Capture() const {
    CapturedScreen screen;
    // One tmux call for the cursor and the cells, so that both are of the
    // same moment: the server takes no pane output between the two commands.
    std::istringstream lines(RunTmux({"display", "-p", "-t", "main",
                                      "#{pane_width} #{pane_height} #{cursor_x} #{cursor_y} #{cursor_flag}", ";",
                                      "capture-pane", "-p", "-e", "-N", "-t", "main"}));
    std::string line;
    std::getline(lines, line);
    std::istringstream geometry(line);
    geometry >> screen.columns >> screen.rows >> screen.cursorColumn >> screen.cursorRow >> screen.cursorVisible;
    // tmux counts the cursor from 0, while At and Dump count from 1.
    ++screen.cursorColumn;
    ++screen.cursorRow;
    screen.cells.assign(static_cast<size_t>(screen.columns * screen.rows), CapturedCell{" ", -1, -1, false, false});
    // One pen serves all rows, because a colour set on one line stays in force on the next until
    // it is changed.
    Pen pen;
    for (int row = 0; row < screen.rows && std::getline(lines, line); ++row) ParseLine(line, screen, row, pen);
    return screen;
}

CapturedScreen TmuxPane::WaitFor(const std::function<bool(const CapturedScreen&)>& done,
                                 std::chrono::milliseconds limit) const {
    return LookUntil([this] { return Capture(); }, done, limit, std::chrono::milliseconds(20));
}

CapturedScreen TmuxPane::WaitForText(int row, const std::string& text, std::chrono::milliseconds limit) const {
    return WaitFor([&](const CapturedScreen& s) { return s.Text(row).find(text) != std::string::npos; }, limit);
}

bool TmuxPane::Exited() const { return access((directory_ + "/status").c_str(), F_OK) == 0; }

// Gives -1 if the status file does not come within the limit.
int TmuxPane::WaitExit(std::chrono::milliseconds limit) const {
    if (!WaitForFile(directory_ + "/status", limit)) return -1;
    return std::atoi(ReadFile(directory_ + "/status").c_str());
}

std::string TmuxPane::SettingsBefore() const { return ReadFile(directory_ + "/before"); }
std::string TmuxPane::SettingsAfter() const { return ReadFile(directory_ + "/after"); }

// Waits for content and not just for the file, which can exist for a moment before the number is
// in it.
int TmuxPane::ProgramPid(std::chrono::milliseconds limit) const {
    const std::string pid = LookUntil([this] { return ReadFile(directory_ + "/pid"); },
                                      [](const std::string& seen) { return !seen.empty(); }, limit,
                                      std::chrono::milliseconds(10));
    return std::atoi(pid.c_str());
}

void TmuxPane::Resize(int columns, int rows) {
    RunTmux({"resize-window", "-t", "main", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TmuxPane::KillPane() { RunTmux({"kill-pane", "-t", "main"}); }

std::string TmuxPane::PaneTty() const {
    // The line end has to go, or the result would not name a device that can be opened.
    std::string tty = RunTmux({"display", "-p", "-t", "main", "#{pane_tty}"});
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    return tty;
}

std::string TmuxPane::TerminalSettings() const { return Run({"stty", "-g", "-F", PaneTty()}); }

// Writing to the pane's tty reaches tmux as output, as if the program had printed it; Bytes is the
// way to send input.
void TmuxPane::WriteToTerminal(const std::string& bytes) const {
    std::ofstream(PaneTty(), std::ios::binary) << bytes;
}

FixtureDirectory::FixtureDirectory(const std::string& prefix) {
    // mkdtemp puts the real name over the X's in this string, so the path is taken from it only
    // afterwards.
    std::string pattern = "/tmp/" + prefix + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

FixtureDirectory::~FixtureDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void FixtureDirectory::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
}

void FixtureDirectory::Directory(const std::string& name) const { std::filesystem::create_directory(Path(name)); }

// env changes directory first, so relative names in the arguments are found in the fixture.
std::string FixtureDirectory::Command(const std::string& program, const std::string& arguments) const {
    return "env -C " + path_ + " " + program + (arguments.empty() ? "" : " " + arguments);
}

// The handler goes back to the default before exec, because an ignored signal would stay ignored
// in the command. Exit status 126 means the terminal could not be taken, 127 that the command
// could not be run.
std::string ForegroundJob(const std::string& command) {
    // The terminal is taken for the new group with SIGTTOU ignored, as a
    // background group may not take it otherwise; then the command runs in
    // this same process, so its pid is the one the wrapper recorded.
    return "perl -MPOSIX -e '"
           "setpgid(0, 0); $SIG{TTOU} = \"IGNORE\"; open(my $tty, \"+<\", \"/dev/tty\") or exit 126;"
           " tcsetpgrp(fileno($tty), getpgrp()) or exit 126; $SIG{TTOU} = \"DEFAULT\"; exec(@ARGV) or exit 127"
           "' " + command;
}

// The name in the stat line stands in brackets and may itself hold brackets or spaces, so the
// state is found from the last closing one. Gives '?' when there is nothing to read.
char ProcessState(int pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t name = stat.rfind(')');
    return name == std::string::npos || name + 2 >= stat.size() ? '?' : stat[name + 2];
}

// Signal 0 only tests for the process; a refusal for lack of permission still means it exists. A
// zombie passes that test but counts as ended, as does a process that vanished before its state
// was read.
bool ProcessEnded(int pid) {
    if (kill(pid, 0) != 0) return errno == ESRCH;
    const char state = ProcessState(pid);
    return state == 'Z' || state == '?';
}

// The condition is tested before the clock, so it gets at least one try even with a limit of zero.
bool Within(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Each run of other characters becomes one underscore, and none is put at either end: "Red, on
// blue!" gives Red_on_blue. Titles that differ only in punctuation get the same name.
std::string TestName(const std::string& title) {
    std::string name;
    bool gap = false;
    for (const char c : title) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            gap = true;
            continue;
        }
        if (gap && !name.empty()) name += '_';
        name += c;
        gap = false;
    }
    return name;
}

// A file that cannot be opened reads as empty, which ProgramPid and ProcessState count on.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
