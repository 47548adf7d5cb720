// End-to-end harness on real terminal emulators: a private X server (Xvfb)
// for each test, xterm or urxvt in it running a program, keys pressed with
// xdotool so that the terminal itself makes the bytes, and the screen read
// back from screenshots (XWD images, parsed here) cell by cell, against the
// PC palette.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // row-major

    const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    bool operator==(const Screenshot&) const = default;
};

// An XWD image as xwd writes it (a ZPixmap of 24 or 32 bits a pixel, true
// colour, either byte order); false with `error` saying why it is not one.
bool ParseXwd(const std::string& bytes, Screenshot& image, std::string& error);

// The PC colour (0-15) of a colour of the PC palette; -1 for any other.
int PcColourNumber(const Rgb& colour);

// The 80 x 25 cells of a screenshot of the terminal's window.
constexpr int TerminalColumns = 80;
constexpr int TerminalRows = 25;

// What a cell shows, in PC colours: the background, and the colour its
// glyph is drawn in. A colour outside the PC palette, or a glyph of more than
// one colour, is -2; a cell that draws nothing has foreground -1.
struct CellLook {
    int background = -2;
    int foreground = -2;
    bool operator==(const CellLook&) const = default;
};

// 1-based column and row.
CellLook LookOf(const Screenshot& shot, int column, int row);
// The colour at the cell's centre pixel, as a PC colour (-1 outside the palette).
int CentreColour(const Screenshot& shot, int column, int row);
// The cell's glyph as the pixels that differ from its background.
std::vector<bool> GlyphOf(const Screenshot& shot, int column, int row);

// A private X server: Xvfb on a display it picks itself, listening on no
// file and no port, with its own empty HOME so that no user's resources are
// read. Stopped, and its directory removed, when the object goes.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Running() const { return pid_ > 0; }
    // Why it is not running: "" when it is.
    const std::string& Failure() const { return failure_; }
    const std::string& Directory() const { return directory_; }

    // Runs a program (no shell) in this server's environment and returns
    // what it printed on standard output.
    std::string Run(const std::vector<std::string>& arguments) const;
    // Starts one and leaves it running.
    pid_t Start(const std::vector<std::string>& arguments) const;

private:
    void BindLithuanianLetters() const;
    std::vector<std::string> Environment() const;

    pid_t pid_ = -1;
    std::string display_;
    std::string directory_;
    std::string failure_;
};

// Stops a process started with XServer::Start and reaps it: SIGTERM, then
// SIGKILL if it has not ended within a few seconds.
void StopProcess(pid_t pid);

enum class Emulator { Xterm, Urxvt };
const char* EmulatorName(Emulator emulator);

// The programs a test on `emulator` needs that are not installed, by name
// ("" when all are there).
std::string MissingPrograms(Emulator emulator);

// A terminal emulator's window of 80 x 25 cells of the fixed 9 x 15 font at
// (0, top) of the screen, its 16 colours set to the PC palette, running
// `command` (by sh) inside a wrapper that records `stty -g` before and after
// it and its exit status, and then keeps the window open. With a `locale`,
// the terminal, and so all it runs, has LC_ALL set to it; else the server's
// C.UTF-8.
class X11Terminal {
public:
    X11Terminal(const XServer& server, Emulator emulator, const std::string& command, int top = 0,
                const std::string& locale = "");
    ~X11Terminal();
    X11Terminal(const X11Terminal&) = delete;
    X11Terminal& operator=(const X11Terminal&) = delete;

    // False when the window did not come up; Failure() then says why.
    bool Started() const { return !window_.empty(); }
    std::string Failure() const;

    // xdotool key names ("F9", "alt+F9", "Return"), pressed one after another
    // in the focused window.
    void Keys(const std::vector<std::string>& keys) const;
    // UTF-8 text typed with xdotool.
    void Type(const std::string& text) const;

    Screenshot Shot() const;
    // Shoots until `done` holds or the time runs out; returns the last shot.
    Screenshot WaitFor(const std::function<bool(const Screenshot&)>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // The program's exit status, or -1 when it has not ended in time.
    int WaitExit(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    bool Exited() const;
    std::string SettingsBefore() const;
    std::string SettingsAfter() const;

private:
    const XServer& server_;
    std::string directory_;
    std::string window_;
    pid_t pid_ = -1;
};
