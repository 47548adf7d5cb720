// End-to-end harness on xterm.js, the terminal of VS Code and of most
// terminals in web pages: a program on a pseudo-terminal under node, its
// output fed straight to a headless xterm.js (tests/xtermjs/harness.js), keys
// sent as xterm.js sends them, and its cells read back after each step, as
// PC cells. The npm packages are installed in the build folder by the test
// set-up from the committed lockfile.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tmux_pane.h"

// What xterm.js shows: its cells as PC colours (a colour outside the PC
// palette is -2), and what else it knows of its state.
struct XtermjsScreen : CapturedScreen {
    bool autowrap = true;
    // xterm.js's modes (autowrap, cursor keys, synchronised output ...) that
    // differ from what they were before the program started, by name.
    std::vector<std::string> modesChanged;
    bool exited = false;  // the program has ended and all it wrote is shown
    long generation = 0;  // chunks of output shown so far
    // How many cell colours (foregrounds and backgrounds) were set as palette
    // colours, and how many as 24-bit ones; the terminal's defaults count in neither.
    int paletteColours = 0;
    int trueColours = 0;
};

// Why xterm.js cannot be run here: node or the packages missing, with the
// reason the set-up gave; "" when it can.
std::string XtermjsUnavailable();

using Environment = std::vector<std::pair<std::string, std::string>>;

class XtermjsTerminal {
public:
    // Starts `argv` (no shell) in `directory` on a `columns` x `rows`
    // terminal, TERM=xterm-256color and LC_ALL=C.UTF-8, plus `environment`.
    // Throws std::runtime_error when the harness does not start.
    XtermjsTerminal(const std::vector<std::string>& argv, int columns = 80, int rows = 25,
                    const Environment& environment = {}, const std::string& directory = "");
    ~XtermjsTerminal();
    XtermjsTerminal(const XtermjsTerminal&) = delete;
    XtermjsTerminal& operator=(const XtermjsTerminal&) = delete;

    // Keys by their names in the browser, with modifiers ("F9", "Alt+F9",
    // "Alt+x", "Enter", "ArrowUp", "Ctrl+c"), each sent as xterm.js sends it.
    void Keys(const std::vector<std::string>& keys);
    // Typed text, sent as xterm.js sends what is typed: its UTF-8.
    void Type(const std::string& text);
    // The terminal resized, then its pseudo-terminal, as a window's resize does.
    void Resize(int columns, int rows);

    XtermjsScreen Screen();
    // Reads the screen each time more output is shown, until `done` holds or
    // the time runs out; returns the last screen.
    XtermjsScreen WaitFor(const std::function<bool(const XtermjsScreen&)>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The program's exit status once it has ended, or -1 on time-out.
    int WaitExit(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    // Sends one command and returns its reply line; throws on an error reply
    // or when none comes within `limit`.
    std::string Ask(const std::string& command, std::chrono::milliseconds limit = std::chrono::seconds(10));
    XtermjsScreen ScreenAfter(long generation, std::chrono::milliseconds limit);
    void Stop();

    pid_t pid_ = -1;
    int toHarness_ = -1;
    int fromHarness_ = -1;
    std::string received_;  // what the harness wrote past the last whole reply
};
