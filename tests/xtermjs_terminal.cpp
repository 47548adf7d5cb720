/*
 * Runs a program under a node child process and reads its terminal screen back over two pipes. A
 * public operation builds one line of JSON with Quoted and QuotedList and passes it to Ask, which
 * writes it and blocks until one reply line is in; screen replies then go through JsonReader and
 * ScreenOf to become PC-coloured cells. Replies are matched to commands by order alone, and bytes
 * past a reply wait in received_ for the next call. The constructor's "start" has to come first,
 * and Stop closes the pipes and reaps the child.
 */
#include "xtermjs_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

#include "pc_colours.h"
#include "shell_tools.h"

namespace {

// ---- the replies: JSON, read into a small tree -------------------------------

struct Json {
    enum class Kind { Null, Boolean, Number, Text, List, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> list;
    std::map<std::string, Json> object;

    // A missing key, or a node that is no object, yields one shared Null node. Lookups can
    // therefore go on without checks, reading as 0, false, "" or an empty list.
    const Json& operator[](const std::string& key) const {
        static const Json none;
        const auto found = object.find(key);
        return found == object.end() ? none : found->second;
    }
    int Int() const { return static_cast<int>(number); }
};

// Recursive descent over one cursor, at_. The text is held by reference and must outlive the
// reader; the tree returned owns its strings.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    Json Document() {
        Json value = Value();
        Blanks();
        if (at_ != text_.size()) Fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("xterm.js harness: bad reply (" + what + " at " + std::to_string(at_) +
                                 "): " + text_.substr(0, 200));
    }
    // A line feed is not skipped: Ask cuts replies at it, so none is expected inside one.
    void Blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) ++at_;
    }
    // Blanks are skipped even when the character is not there, so the cursor may move on a false
    // result.
    bool Take(char c) {
        Blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Take(c)) Fail(std::string("no '") + c + "'");
    }
    // Moves the cursor only on a full match and skips no blanks, which lets Text use it inside a
    // string.
    bool Word(const std::string& word) {
        if (text_.compare(at_, word.size(), word) != 0) return false;
        at_ += word.size();
        return true;
    }

    Json Value() {
        Blanks();
        Json value;
        if (at_ >= text_.size()) Fail("no value");
        const char c = text_[at_];
        if (c == '{') {
            value.kind = Json::Kind::Object;
            ++at_;
            // The empty object is settled here because the loop demands a key on each pass;
            // `{"a":1,}` therefore fails in Text.
            if (Take('}')) return value;
            do {
                Blanks();
                const std::string key = Text();
                Expect(':');
                // A key given twice keeps its last value.
                value.object[key] = Value();
            } while (Take(','));
            Expect('}');
        } else if (c == '[') {
            value.kind = Json::Kind::List;
            ++at_;
            if (Take(']')) return value;
            do value.list.push_back(Value());
            while (Take(','));
            Expect(']');
        } else if (c == '"') {
            value.kind = Json::Kind::Text;
            value.text = Text();
        } else if (Word("true")) {
            value.kind = Json::Kind::Boolean;
            value.boolean = true;
        } else if (Word("false")) {
            value.kind = Json::Kind::Boolean;
        } else if (Word("null")) {
            value.kind = Json::Kind::Null;
        } else {
            char* end = nullptr;
            value.kind = Json::Kind::Number;
            // strtod finds the end of the number itself; an end equal to the start means that
            // nothing there was a number.
            value.number = std::strtod(text_.c_str() + at_, &end);
            if (end == text_.c_str() + at_) Fail("no number");
            at_ = static_cast<size_t>(end - text_.c_str());
        }
        return value;
    }

    // Encodes one code point in one to four bytes, six bits to each trailing byte. U+2500 takes
    // the third branch: 0xE0 | 2, 0x80 | 0x14, 0x80 | 0 give E2 94 80.
    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    unsigned Hex4() {
        if (at_ + 4 > text_.size()) Fail("short \\u escape");
        const unsigned code = static_cast<unsigned>(std::stoul(text_.substr(at_, 4), nullptr, 16));
        at_ += 4;
        return code;
    }

    // The cursor must stand on the opening quote and ends just past the closing one. Bytes other
    // than escapes are copied as they are, so raw UTF-8 passes through.
    std::string Text() {
        if (at_ >= text_.size() || text_[at_] != '"') Fail("no text");
        ++at_;
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            const char c = text_[at_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) Fail("escape at the end");
            const char e = text_[at_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    unsigned code = Hex4();
                    if (code >= 0xD800 && code < 0xDC00 && Word("\\u")) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (Hex4() - 0xDC00);
                    }
                    AppendUtf8(out, code);
                    break;
                }
                default: out += e; break;  // \" \\ \/
            }
        }
        if (at_ >= text_.size()) Fail("unended text");
        ++at_;
        return out;
    }

    const std::string& text_;
    size_t at_ = 0;
};

Json Parsed(const std::string& line) { return JsonReader(line).Document(); }

// ---- the commands -----------------------------------------------------------

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    // Control characters, line feeds among them, are escaped because a raw line feed would end the
    // command early. The unsigned casts keep UTF-8 bytes, negative where char is signed, from
    // counting as control characters.
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string QuotedList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + Quoted(items[i]);
    return out + "]";
}

// ---- colours ----------------------------------------------------------------

// A cell colour of the harness ("d", "p<n>", "#rrggbb") as a PC colour,
// counted by how it was set.
int PcColour(const std::string& colour, XtermjsScreen& screen) {
    // The terminal's default colour, which adds to neither count.
    if (colour == "d") return -1;
    if (colour.size() > 1 && colour[0] == 'p') {
        ++screen.paletteColours;
        return PcFromTerminalNumber(std::atoi(colour.c_str() + 1));
    }
    // "#ff8000" is read as 0xFF8000 and split by the shifts into 255, 128 and 0.
    if (colour.size() == 7 && colour[0] == '#') {
        ++screen.trueColours;
        const auto rgb = static_cast<unsigned>(std::stoul(colour.substr(1), nullptr, 16));
        return PcFromRgb(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
    }
    return NotAPcColour;
}

// Missing flags and numbers read as false and 0, but the cursor and the parts of a cell go through
// at(), which throws when they are absent.
XtermjsScreen ScreenOf(const Json& reply) {
    XtermjsScreen screen;
    screen.columns = reply["columns"].Int();
    screen.rows = reply["rows"].Int();
    screen.cursorColumn = reply["cursor"].list.at(0).Int();
    screen.cursorRow = reply["cursor"].list.at(1).Int();
    screen.cursorVisible = reply["cursorShown"].boolean;
    screen.autowrap = reply["autowrap"].boolean;
    screen.exited = reply["exited"].boolean;
    for (const Json& mode : reply["modesChanged"].list) screen.modesChanged.push_back(mode.text);
    screen.generation = static_cast<long>(reply["generation"].number);
    const std::vector<Json>& cells = reply["cells"].list;
    // An 80 x 25 screen must bring exactly 2000 cells, or positions worked out from the columns
    // would point at the wrong ones.
    if (cells.size() != static_cast<size_t>(screen.columns * screen.rows)) {
        throw std::runtime_error("xterm.js harness: a screen of " + std::to_string(cells.size()) + " cells");
    }
    for (const Json& cell : cells) {
        const std::string& flags = cell.list.at(3).text;
        const std::string& glyph = cell.list.at(0).text;
        // PcColour also gets the screen because it counts each colour there. An empty glyph is
        // stored as a space, so text read from the cells keeps its columns.
        screen.cells.push_back(CapturedCell{glyph.empty() ? " " : glyph, PcColour(cell.list.at(1).text, screen),
                                            PcColour(cell.list.at(2).text, screen),
                                            flags.find('b') != std::string::npos,
                                            flags.find('i') != std::string::npos});
    }
    return screen;
}

}  // namespace

std::string XtermjsUnavailable() {
    if (!OnPath("node")) return "node is not installed";
    const std::string modules = XTERMJS_MODULES;
    // A recorded reason wins over the check for the package files below.
    const std::string reason = ReadFile(modules + "/unavailable");
    if (!reason.empty()) return reason;
    if (access((modules + "/node_modules/@xterm/headless/package.json").c_str(), F_OK) != 0 ||
        access((modules + "/node_modules/node-pty/build/Release/pty.node").c_str(), F_OK) != 0) {
        return "the npm packages are not installed in " + modules + " (the xtermjs_packages test installs them)";
    }
    return "";
}

XtermjsTerminal::XtermjsTerminal(const std::vector<std::string>& argv, int columns, int rows,
                                 const Environment& environment, const std::string& directory) {
    int in[2];
    int out[2];
    // Close-on-exec matters for Stop: if node inherited the write end of its own input pipe,
    // closing ours would never give it an end of input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        // The copies made by dup2 lack the close-on-exec flag, so they survive execlp. Standard
        // error is left alone, which lets the harness's messages reach the test's own output.
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        execlp("node", "node", XTERMJS_HARNESS, XTERMJS_MODULES, static_cast<char*>(nullptr));
        // Reached only if execlp fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // The child's ends are closed here so that read in Ask can report the end once the harness is
    // gone.
    close(in[0]);
    close(out[1]);
    toHarness_ = in[1];
    fromHarness_ = out[0];
    // Checked only after the descriptors are stored, so that Stop can close them.
    if (pid_ < 0) {
        Stop();
        throw std::runtime_error("fork failed");
    }
    std::string env = "{";
    for (size_t i = 0; i < environment.size(); ++i) {
        env += (i ? "," : "") + Quoted(environment[i].first) + ":" + Quoted(environment[i].second);
    }
    // A constructor that throws gets no destructor call, so the pipes and the child have to be
    // released here.
    try {
        Ask("{\"op\":\"start\",\"argv\":" + QuotedList(argv) + ",\"columns\":" + std::to_string(columns) +
            ",\"rows\":" + std::to_string(rows) + ",\"env\":" + env + "}" +
            (directory.empty() ? "" : ",\"cwd\":" + Quoted(directory)) + "}");
    } catch (...) {
        Stop();
        throw;
    }
}

XtermjsTerminal::~XtermjsTerminal() { Stop(); }

// The end of its input tells the harness to hang up on the program and end;
// it is killed if it has not within a few seconds.
void XtermjsTerminal::Stop() {
    // Each member is reset to -1 once released, so a second call, or one after a failed fork, does
    // nothing for it.
    if (toHarness_ >= 0) close(toHarness_);
    toHarness_ = -1;
    if (pid_ > 0) {
        // A waitpid that returns the pid has also reaped the child, so only the kill path needs
        // the second, blocking wait.
        const bool ended = Within(std::chrono::seconds(5), [&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; });
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_ = -1;
    // Closed last, so the harness can still write while it is ending.
    if (fromHarness_ >= 0) close(fromHarness_);
    fromHarness_ = -1;
}

std::string XtermjsTerminal::Ask(const std::string& command, std::chrono::milliseconds limit) {
    const std::string sending = command + "\n";
    for (size_t sent = 0; sent < sending.size();) {
        // A pipe may take only part of a long command, hence the loop.
        const ssize_t n = write(toHarness_, sending.data() + sent, sending.size() - sent);
        if (n <= 0) throw std::runtime_error("xterm.js harness: it takes no more commands");
        sent += static_cast<size_t>(n);
    }
    // The limit starts once the whole command is written, and each pass polls only for what is
    // left of it, so a reply arriving in pieces cannot stretch it.
    const auto end = std::chrono::steady_clock::now() + limit;
    size_t newline;
    while ((newline = received_.find('\n')) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd readable{fromHarness_, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            throw std::runtime_error("xterm.js harness: no reply to " + command.substr(0, 100));
        }
        char buffer[65536];
        const ssize_t got = read(fromHarness_, buffer, sizeof buffer);
        // A read of 0 means the last write end is closed: the harness has ended.
        if (got <= 0) throw std::runtime_error("xterm.js harness: it ended (see its messages above)");
        received_.append(buffer, static_cast<size_t>(got));
    }
    const std::string line = received_.substr(0, newline);
    received_.erase(0, newline + 1);
    // Every reply starts with its "ok"; a failed command's says why.
    if (line.rfind("{\"ok\":true", 0) != 0) {
        throw std::runtime_error("xterm.js harness: " + JsonReader(line).Document()["error"].text);
    }
    return line;
}

void XtermjsTerminal::Keys(const std::vector<std::string>& keys) {
    // The reply carries nothing needed here, but waiting for it makes a refused command throw at
    // this call.
    Ask("{\"op\":\"keys\",\"keys\":" + QuotedList(keys) + "}");
}

void XtermjsTerminal::Type(const std::string& text) { Ask("{\"op\":\"text\",\"text\":" + Quoted(text) + "}"); }

void XtermjsTerminal::Resize(int columns, int rows) {
    Ask("{\"op\":\"resize\",\"columns\":" + std::to_string(columns) + ",\"rows\":" + std::to_string(rows) + "}");
}

XtermjsScreen XtermjsTerminal::ScreenAfter(long generation, std::chrono::milliseconds limit) {
    // Generation 7 with a limit of 2000 ms sends "after":7 and "timeout":2000, while Ask waits 12
    // s. The ten extra seconds let the harness answer at its own time-out before Ask gives up.
    const std::string after = generation < 0 ? "" : ",\"after\":" + std::to_string(generation);
    return ScreenOf(Parsed(Ask("{\"op\":\"screen\"" + after + ",\"timeout\":" + std::to_string(limit.count()) + "}",
                               limit + std::chrono::seconds(10))));
}

XtermjsScreen XtermjsTerminal::Screen() { return ScreenAfter(-1, std::chrono::milliseconds(0)); }

XtermjsScreen XtermjsTerminal::WaitFor(const std::function<bool(const XtermjsScreen&)>& done,
                                       std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The present screen is judged first, so a condition that already holds returns without
    // waiting for output.
    XtermjsScreen screen = Screen();
    while (!done(screen) && !screen.exited) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Asking relative to the screen just judged keeps output that arrived during `done` from
        // being missed. The last screen is returned even if `done` never held, so callers must
        // test it again.
        screen = ScreenAfter(screen.generation, left);
    }
    return screen;
}

int XtermjsTerminal::WaitExit(std::chrono::milliseconds limit) {
    const Json reply = Parsed(
        Ask("{\"op\":\"exit\",\"timeout\":" + std::to_string(limit.count()) + "}", limit + std::chrono::seconds(10)));
    // The status counts only when the reply says the program has exited.
    return reply["exited"].boolean ? reply["status"].Int() : -1;
}
