#include "x11_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "pc_palette.h"
#include "program_run.h"
#include "shell_tools.h"

namespace {

// ---- XWD --------------------------------------------------------------------

// The header's 32-bit fields, in the order xwd writes them (always most
// significant byte first).
enum XwdField {
    HeaderSize, FileVersion, PixmapFormat, PixmapDepth, PixmapWidth, PixmapHeight, XOffset, ByteOrder,
    BitmapUnit, BitmapBitOrder, BitmapPad, BitsPerPixel, BytesPerLine, VisualClass, RedMask, GreenMask,
    BlueMask, BitsPerRgb, ColormapEntries, ColourCount, WindowWidth, WindowHeight, WindowX, WindowY,
    WindowBorderWidth,
    XwdFieldCount
};

constexpr uint32_t XwdVersion = 7;
constexpr uint32_t ZPixmap = 2;
constexpr uint32_t TrueColour = 4;
constexpr uint32_t DirectColour = 5;
constexpr size_t XwdColourSize = 12;  // pixel, red, green, blue, flags, pad

uint32_t BigEndian32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// A pixel value of `size` bytes in the image's byte order.
uint32_t PixelValue(const std::string& bytes, size_t at, size_t size, bool mostSignificantFirst) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<uint8_t>(bytes[at + (mostSignificantFirst ? i : size - 1 - i)]);
        value = value << 8 | byte;
    }
    return value;
}

// One colour channel of a pixel value, scaled to 8 bits.
uint8_t Channel(uint32_t value, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const uint32_t top = mask >> shift;
    return static_cast<uint8_t>(((value & mask) >> shift) * 255u / top);
}

// ---- processes --------------------------------------------------------------

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In a child: standard input from nothing, output to `log` (or left as it
// is for -1), and the child ends with the test, whatever ends it.
void PrepareChild(int log) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
    }
}

// Reads the display number Xvfb writes on `fd` once it is ready.
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds limit) {
    std::string number;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) continue;
        char c;
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return number;
        number += c;
    }
    return "";
}

bool Alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

int NumberIn(const std::string& path) { return std::atoi(ReadWhole(path).c_str()); }

// The emulators' 16 colours in the terminal's order (black, red, green,
// yellow, blue, magenta, cyan, white, then the bright ones), set to the PC
// palette so that 16-colour output shows the PC's colours too.
std::string TerminalColour(int terminalNumber) {
    for (int pc = 0; pc < 16; ++pc) {
        const auto& colour = PcPalette[pc];
        if (colour.terminal + (pc >= 8 ? 8 : 0) != terminalNumber) continue;
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
        return hex;
    }
    return "#000000";
}

// The iso10646 form of the misc-fixed 9 x 15 font (xfonts-base): a bitmap
// font, so glyphs are drawn without blending and cells compare exactly.
constexpr const char* Font = "-misc-fixed-medium-r-normal--15-140-75-75-c-90-iso10646-1";

std::vector<std::string> EmulatorCommand(Emulator emulator, const std::string& name, int top,
                                         const std::string& script, const std::string& locale) {
    const std::string geometry = "80x25+0+" + std::to_string(top);
    std::vector<std::string> arguments;
    if (!locale.empty()) arguments = {"env", "LC_ALL=" + locale};
    if (emulator == Emulator::Xterm) {
        arguments.insert(arguments.end(),
                         {"xterm", "-name", name, "-fn", Font, "-geometry", geometry, "-b", "0", "-bw", "0", "+sb"});
        for (int n = 0; n < 16; ++n) {
            arguments.insert(arguments.end(), {"-xrm", "*color" + std::to_string(n) + ": " + TerminalColour(n)});
        }
    } else {
        arguments.insert(arguments.end(),
                         {"urxvt", "-name", name, "-fn", Font, "-geometry", geometry, "-b", "0", "-w", "0", "+sb"});
        for (int n = 0; n < 16; ++n) {
            arguments.insert(arguments.end(), {"--color" + std::to_string(n), TerminalColour(n)});
        }
    }
    arguments.insert(arguments.end(), {"-e", "sh", script});
    return arguments;
}

std::atomic<int> TerminalCounter{0};

}  // namespace

bool ParseXwd(const std::string& bytes, Screenshot& image, std::string& error) {
    if (bytes.size() < XwdFieldCount * 4) {
        error = "shorter than an XWD header";
        return false;
    }
    uint32_t field[XwdFieldCount];
    for (size_t i = 0; i < XwdFieldCount; ++i) field[i] = BigEndian32(bytes, i * 4);
    if (field[FileVersion] != XwdVersion || field[PixmapFormat] != ZPixmap) {
        error = "not an XWD version 7 ZPixmap";
        return false;
    }
    if (field[VisualClass] != TrueColour && field[VisualClass] != DirectColour) {
        error = "not a true-colour image";
        return false;
    }
    const size_t pixelSize = field[BitsPerPixel] / 8;
    if (field[BitsPerPixel] != 24 && field[BitsPerPixel] != 32) {
        error = "not 24 or 32 bits a pixel";
        return false;
    }
    const size_t width = field[PixmapWidth];
    const size_t height = field[PixmapHeight];
    const size_t start = size_t{field[HeaderSize]} + size_t{field[ColourCount]} * XwdColourSize;
    const size_t line = field[BytesPerLine];
    if (line < width * pixelSize || start + line * height > bytes.size() || width > 16384 || height > 16384) {
        error = "pixel data shorter than the header says";
        return false;
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.assign(width * height, Rgb{});
    const bool mostSignificantFirst = field[ByteOrder] != 0;
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            const uint32_t value = PixelValue(bytes, start + y * line + x * pixelSize, pixelSize, mostSignificantFirst);
            image.pixels[y * width + x] =
                Rgb{Channel(value, field[RedMask]), Channel(value, field[GreenMask]), Channel(value, field[BlueMask])};
        }
    }
    return true;
}

int PcColourNumber(const Rgb& colour) {
    for (int n = 0; n < 16; ++n) {
        const auto& pc = PcPalette[n];
        if (Rgb{pc.red, pc.green, pc.blue} == colour) return n;
    }
    return -1;
}

namespace {

struct CellBox {
    int left, top, width, height;
};

// Cells are the window's size divided evenly: the window holds exactly the
// 80 x 25 cells, with no border.
CellBox BoxOf(const Screenshot& shot, int column, int row) {
    const int width = shot.width / TerminalColumns;
    const int height = shot.height / TerminalRows;
    return {(column - 1) * width, (row - 1) * height, width, height};
}

int PcOrOutside(const Rgb& colour) {
    const int pc = PcColourNumber(colour);
    return pc < 0 ? -2 : pc;
}

}  // namespace

// The top left pixel is the background: the font's glyphs leave it empty,
// line-drawing glyphs included.
CellLook LookOf(const Screenshot& shot, int column, int row) {
    if (shot.width == 0) return {};
    const CellBox box = BoxOf(shot, column, row);
    const Rgb& background = shot.At(box.left, box.top);
    CellLook look{PcOrOutside(background), -1};
    const Rgb* ink = nullptr;
    for (int y = box.top; y < box.top + box.height; ++y) {
        for (int x = box.left; x < box.left + box.width; ++x) {
            const Rgb& pixel = shot.At(x, y);
            if (pixel == background) continue;
            if (ink != nullptr && !(pixel == *ink)) return {look.background, -2};
            ink = &pixel;
        }
    }
    if (ink != nullptr) look.foreground = PcOrOutside(*ink);
    return look;
}

int CentreColour(const Screenshot& shot, int column, int row) {
    if (shot.width == 0) return -1;
    const CellBox box = BoxOf(shot, column, row);
    return PcColourNumber(shot.At(box.left + box.width / 2, box.top + box.height / 2));
}

std::vector<bool> GlyphOf(const Screenshot& shot, int column, int row) {
    if (shot.width == 0) return {};
    const CellBox box = BoxOf(shot, column, row);
    const Rgb& background = shot.At(box.left, box.top);
    std::vector<bool> glyph;
    for (int y = box.top; y < box.top + box.height; ++y) {
        for (int x = box.left; x < box.left + box.width; ++x) glyph.push_back(!(shot.At(x, y) == background));
    }
    return glyph;
}

// ---- the X server -----------------------------------------------------------

XServer::XServer() {
    char pattern[] = "/tmp/x11terminal.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        failure_ = "no directory for it under /tmp";
        return;
    }
    directory_ = pattern;
    mkdir((directory_ + "/home").c_str(), 0700);
    mkdir((directory_ + "/runtime").c_str(), 0700);
    if (!OnPath("Xvfb")) {
        failure_ = "Xvfb is not installed (Debian: xvfb)";
        return;
    }
    int ready[2];
    if (pipe(ready) != 0) {
        failure_ = "no pipe";
        return;
    }
    const int log = open((directory_ + "/xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t child = fork();
    if (child == 0) {
        PrepareChild(log);
        close(ready[0]);
        // -displayfd: Xvfb takes the first free display and writes its number
        // there; no socket file in /tmp, no network port. -noreset: by
        // default the server resets each time its last client goes (xdotool
        // does, after every command), and a client that connects during the
        // reset is turned away.
        std::vector<std::string> arguments{"Xvfb",      "-displayfd", std::to_string(ready[1]),
                                           "-nolisten", "tcp",        "-nolisten",
                                           "unix",      "-noreset",   "-screen",
                                           "0",         "1024x768x24"};
        execvp("Xvfb", Pointers(arguments).data());
        _exit(127);
    }
    close(ready[1]);
    if (log >= 0) close(log);
    const std::string number = ReadDisplayNumber(ready[0], std::chrono::seconds(10));
    close(ready[0]);
    if (child < 0 || number.empty()) {
        if (child > 0) StopProcess(child);
        failure_ = "Xvfb did not start: " + ReadWhole(directory_ + "/xvfb.log");
        return;
    }
    pid_ = child;
    display_ = ":" + number;
    Run({"xdotool", "mousemove", "1023", "767"});  // the pointer out of every window's way
    BindLithuanianLetters();
}

// xdotool types a letter the keymap lacks by binding it to a spare key for
// the one keystroke. A terminal that reads the keymap only after it has been
// set back (as a loaded machine makes it) sees a key with no letter, and the
// letter is lost. Bound here for good, the letters need no such binding.
void XServer::BindLithuanianLetters() const {
    std::vector<std::string> arguments{"xmodmap"};
    for (const char* letter : {"aogonek", "ccaron", "eogonek", "eabovedot", "iogonek", "scaron", "uogonek", "umacron",
                               "zcaron"}) {
        std::string capital = letter;
        capital[0] = 'A' + (capital[0] - 'a');
        arguments.insert(arguments.end(), {"-e", std::string("keycode any = ") + letter + " " + capital});
    }
    Run(arguments);
}

XServer::~XServer() {
    if (pid_ > 0) StopProcess(pid_);
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

// The whole environment of what runs on this server: nothing of the user's.
std::vector<std::string> XServer::Environment() const {
    const char* path = std::getenv("PATH");
    std::vector<std::string> environment{"PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"),
                                         "HOME=" + directory_ + "/home", "XDG_RUNTIME_DIR=" + directory_ + "/runtime",
                                         "DISPLAY=" + display_, "LANG=C.UTF-8"};
    for (const char* sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(sanitizer)) environment.push_back(std::string(sanitizer) + "=" + value);
    }
    return environment;
}

pid_t XServer::Start(const std::vector<std::string>& arguments) const {
    const int log = open((directory_ + "/programs.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<std::string> argv = arguments;
    std::vector<std::string> environment = Environment();
    const pid_t child = fork();
    if (child == 0) {
        PrepareChild(log);
        execvpe(argv[0].c_str(), Pointers(argv).data(), Pointers(environment).data());
        _exit(127);
    }
    if (log >= 0) close(log);
    return child;
}

std::string XServer::Run(const std::vector<std::string>& arguments) const {
    int out[2];
    if (pipe(out) != 0) return "";
    std::vector<std::string> argv = arguments;
    std::vector<std::string> environment = Environment();
    const pid_t child = fork();
    if (child == 0) {
        PrepareChild(-1);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execvpe(argv[0].c_str(), Pointers(argv).data(), Pointers(environment).data());
        _exit(127);
    }
    close(out[1]);
    std::string result;
    std::array<char, 65536> buffer;
    for (ssize_t got; (got = read(out[0], buffer.data(), buffer.size())) > 0;) {
        result.append(buffer.data(), static_cast<size_t>(got));
    }
    close(out[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    return result;
}

void StopProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

const char* EmulatorName(Emulator emulator) { return emulator == Emulator::Xterm ? "xterm" : "urxvt"; }

std::string MissingPrograms(Emulator emulator) {
    std::string missing;
    for (const char* program : {"Xvfb", "xdotool", "xmodmap", "xwd", EmulatorName(emulator)}) {
        if (!OnPath(program)) missing += std::string(missing.empty() ? "" : " ") + program;
    }
    return missing;
}

// ---- the terminal -----------------------------------------------------------

X11Terminal::X11Terminal(const XServer& server, Emulator emulator, const std::string& command, int top,
                         const std::string& locale)
    : server_(server) {
    const std::string name = "zvterm" + std::to_string(getpid()) + "_" + std::to_string(TerminalCounter++);
    directory_ = server.Directory() + "/" + name;
    mkdir(directory_.c_str(), 0700);
    const std::string d = directory_;
    // COLORTERM is the command's to set: xterm drops it from its child's
    // environment and urxvt puts its own there.
    WriteProgramScripts(d, "exec " + command, "unset COLORTERM\ntrap : INT QUIT\necho $$ > " + d + "/wrapper\n");
    pid_ = server.Start(EmulatorCommand(emulator, name, top, d + "/run.sh", locale));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (window_.empty() && std::chrono::steady_clock::now() < end && Alive(pid_)) {
        std::istringstream found(server.Run({"xdotool", "search", "--onlyvisible", "--classname", "^" + name + "$"}));
        std::getline(found, window_);
        if (window_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The emulator's going closes the terminal, which hangs up on the wrapper
// and on a program still running; whatever did not end is killed.
X11Terminal::~X11Terminal() {
    StopProcess(pid_);
    for (const char* file : {"/pid", "/wrapper"}) {
        const int pid = NumberIn(directory_ + file);
        if (Alive(pid)) kill(pid, SIGKILL);
    }
}

void X11Terminal::Keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> arguments{"xdotool", "windowfocus", "--sync", window_, "key", "--delay", "60"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    server_.Run(arguments);
}

void X11Terminal::Type(const std::string& text) const {
    server_.Run({"xdotool", "windowfocus", "--sync", window_, "type", "--delay", "60", text});
}

Screenshot X11Terminal::Shot() const {
    Screenshot shot;
    std::string error;
    if (window_.empty() || !ParseXwd(server_.Run({"xwd", "-silent", "-id", window_}), shot, error)) return {};
    return shot;
}

Screenshot X11Terminal::WaitFor(const std::function<bool(const Screenshot&)>& done,
                                std::chrono::milliseconds limit) const {
    return LookUntil([this] { return Shot(); }, done, limit, std::chrono::milliseconds(50));
}

std::string X11Terminal::Failure() const {
    if (Started()) return "";
    // WNOWAIT: the emulator is left for the destructor to reap.
    siginfo_t ended{};
    const bool gone = pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                      ended.si_pid == pid_;
    const std::string state = pid_ <= 0 ? "it could not be started"
                              : gone    ? "it ended (code " + std::to_string(ended.si_code) + ", status " +
                                           std::to_string(ended.si_status) + ")"
                                        : "it runs, with no visible window";
    return state + "; the server's programs printed: " + ReadWhole(server_.Directory() + "/programs.log");
}

bool X11Terminal::Exited() const { return access((directory_ + "/status").c_str(), F_OK) == 0; }

int X11Terminal::WaitExit(std::chrono::milliseconds limit) const {
    if (!WaitForFile(directory_ + "/status", limit)) return -1;
    return NumberIn(directory_ + "/status");
}

std::string X11Terminal::SettingsBefore() const { return ReadWhole(directory_ + "/before"); }
std::string X11Terminal::SettingsAfter() const { return ReadWhole(directory_ + "/after"); }
