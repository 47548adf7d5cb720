// End-to-end test harness: runs a program in a tmux pane of a given size,
// types keys with send-keys and reads the screen back with capture-pane,
// characters and colours, as PC cells; cells drawn in the terminal's
// line-drawing set as the characters it shows.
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
    bool reverse = false;  // in reverse video

    // The PC attribute byte the colours stand for; -1 when a colour is the
    // terminal's default and so stands for none.
    int Attribute() const;
    // Whether the cell looks as a cell in `attribute` would: a blank that is
    // not reversed shows its background alone (a terminal may blank it with
    // an erase, which keeps no foreground).
    bool LooksAs(int attribute) const;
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
    // The pane's terminal settings now (stty -g), while the program runs or
    // is stopped.
    std::string TerminalSettings() const;
    // Bytes written to the pane's terminal from outside, as a shell would
    // print them after the program.
    void WriteToTerminal(const std::string& bytes) const;
    std::string Tmux(const std::string& arguments) const;  // runs tmux on this server
    const std::string& Directory() const { return directory_; }

private:
    std::string RunTmux(const std::vector<std::string>& arguments) const;  // tmux on this server, no shell
    std::string PaneTty() const;

    std::string directory_;  // the pane's files and the server's socket, removed with the pane
    std::string socket_;
    int serverPid_ = 0;
};

// A directory of one test's files under /tmp, removed with everything in it.
class FixtureDirectory {
public:
    explicit FixtureDirectory(const std::string& prefix);
    ~FixtureDirectory();
    FixtureDirectory(const FixtureDirectory&) = delete;
    FixtureDirectory& operator=(const FixtureDirectory&) = delete;

    void Write(const std::string& name, const std::string& bytes) const;
    void Directory(const std::string& name) const;
    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    // `program` started in this directory, `arguments` (a redirection, say)
    // after it.
    std::string Command(const std::string& program, const std::string& arguments = "") const;

private:
    std::string path_;
};

// `command` as a job-control shell runs it: in a process group of its own
// that holds the terminal's foreground. Only such a job can be stopped: the
// kernel drops a stop signal for a group whose members have no parent in the
// session outside the group, as the pane's own process group is.
std::string ForegroundJob(const std::string& command);

// An environment for a run whose terminal goes away under it. Sanitizer
// builds check for leaks at exit, stopping the process with SIGSTOP from a
// helper; the SIGCONT the kernel sends with a terminal's hang-up can cancel
// that stop, and the process then spins for ever waiting for it. The
// programs allocate nothing, so such runs go without the check; other
// builds ignore the variable.
inline constexpr const char* NoLeakCheckAtExit = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0";

// Whether the process is over: gone, or a zombie that nobody reaps (it runs
// no more either way).
bool ProcessEnded(int pid);
// The process's state letter from /proc (R, S, T, Z ...), '?' when gone.
char ProcessState(int pid);

// Polls `condition` every 10 ms until it holds (true) or `limit` passes.
bool Within(std::chrono::milliseconds limit, const std::function<bool()>& condition);

// A case title as a test name: its letters and digits, each run of other
// characters between them one "_" ("Ctrl-C at fileview's page wait" gives
// "Ctrl_C_at_fileview_s_page_wait").
std::string TestName(const std::string& title);

// The whole of a file, "" when it cannot be read.
std::string ReadFile(const std::string& path);
