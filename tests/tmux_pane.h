// End-to-end test harness: runs a program in a tmux pane of a given size,
// types keys with send-keys and reads the screen back with capture-pane,
// characters and colours, as PC cells.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct CapturedCell {
    std::string glyph;  // UTF-8 of the character shown ("" for a cell never written)
    int foreground;     // PC colour 0-15, or -1 for the terminal's default
    int background;     // PC colour 0-7, or -1 for the terminal's default
    bool blink;

    // The PC attribute byte the colours stand for; -1 when a colour is the
    // terminal's default and so stands for none.
    int Attribute() const;
};

struct CapturedScreen {
    int columns = 0;
    int rows = 0;
    std::vector<CapturedCell> cells;  // row-major
    int cursorColumn = 0;             // 1-based
    int cursorRow = 0;
    bool cursorVisible = true;

    const CapturedCell& At(int column, int row) const;  // 1-based
    // The glyphs of columns [from, to] of a row, joined.
    std::string Text(int row, int from = 1, int to = -1) const;
    // True when every cell of columns [from, to] of a row has `attribute`.
    bool AllAttribute(int row, int from, int to, int attribute) const;
    std::string Dump() const;  // the screen as text, for failure messages
};

class TmuxPane {
public:
    // Starts `command` (run by sh) in a new pane. The command runs inside a
    // wrapper that records `stty -g` before and after it and its exit status.
    TmuxPane(const std::string& command, int columns = 80, int rows = 25,
             const std::string& environment = "");
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // tmux key names ("F9", "Enter", "C-c", "S-F9", "Up") or -l literal text.
    void Keys(const std::vector<std::string>& keys);
    void Literal(const std::string& text);
    // Raw bytes as the terminal would send them (send-keys -H).
    void Bytes(const std::string& bytes);

    CapturedScreen Capture() const;
    // Captures until `done` holds or the time runs out; returns the last capture.
    CapturedScreen WaitFor(const std::function<bool(const CapturedScreen&)>& done,
                           std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    CapturedScreen WaitForText(int row, const std::string& text,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // Waits for the program to end; its exit status, or -1 on time-out.
    int WaitExit(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    bool Exited() const;
    // The pane's terminal settings before and after the program ran.
    std::string SettingsBefore() const;
    std::string SettingsAfter() const;
    // The process id of the program (from the wrapper).
    int ProgramPid(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    void Resize(int columns, int rows);
    void KillPane();
    std::string Tmux(const std::string& arguments) const;  // runs tmux on this server
    const std::string& Directory() const { return directory_; }

private:
    std::string socket_;
    std::string directory_;
};

// The whole of a file, "" when it cannot be read.
std::string ReadFile(const std::string& path);
