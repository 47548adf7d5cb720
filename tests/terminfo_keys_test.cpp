// The keys of common terminal types, as this system's terminfo entries give
// them, decode to the PC codes.
#include "key_decoder.h"
#include "shell_tools.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Codes = std::vector<int>;
using Capabilities = std::map<std::string, std::string>;

// The terminal types checked, with how each numbers its function keys beyond
// F12 and which modified-cursor-key capabilities (kUP5 and the like) it has
// that mean what ncurses says they mean.
enum class Numbering { PlainOnly, Xterm, Rxvt };

struct TerminalType {
    const char* name;
    Numbering numbering;
    std::vector<std::string> cursorModifiers;  // "" for kUP (Shift), "5" for kUP5 (Ctrl), ...
    std::map<std::string, Codes> exceptions;
};

const std::vector<TerminalType>& TerminalTypes() {
    static const std::vector<TerminalType> types = {
        {"xterm", Numbering::Xterm, {"", "3", "4", "5", "6", "7"}, {}},
        {"xterm-256color", Numbering::Xterm, {"", "3", "4", "5", "6", "7"}, {}},
        {"screen", Numbering::PlainOnly, {}, {}},
        {"tmux", Numbering::Xterm, {"", "3", "4", "5", "6", "7"}, {}},
        {"tmux-256color", Numbering::Xterm, {"", "3", "4", "5", "6", "7"}, {}},
        // The console's Shift-Tab is ESC Tab, which xterm sends for Alt-Tab:
        // the xterm meaning wins. Its keypad centre is a key of its own.
        {"linux", Numbering::Rxvt, {}, {{"kcbt", {0, 0xA5}}, {"kb2", {0, 0x4C}}}},
        {"rxvt-unicode", Numbering::Rxvt, {"", "5", "6"}, {}},
        // rxvt's entry gives Ctrl-Shift-arrows (kUP6) the application-mode
        // arrow strings, which are the plain arrows.
        {"rxvt", Numbering::Rxvt, {"", "5"}, {}},
        // The VT220's F13-F20 are keys of their own, not shifted ones.
        {"vt220", Numbering::PlainOnly, {}, {}},
    };
    return types;
}

// ---- reading terminfo -------------------------------------------------------

// Undoes terminfo's escapes: \E, ^X, \nnn and the one-letter ones.
std::string Unescape(const std::string& value) {
    std::string bytes;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '^' && i + 1 < value.size()) {
            const char next = value[++i];
            bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1F);
        } else if (c == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            if (next >= '0' && next <= '7') {
                int code = 0;
                for (int digits = 0; digits < 3 && i < value.size() && value[i] >= '0' && value[i] <= '7'; ++digits) {
                    code = code * 8 + (value[i++] - '0');
                }
                --i;
                bytes += static_cast<char>(code == 0 ? 0x80 : code);  // terminfo writes NUL as \200
                continue;
            }
            switch (next) {
                case 'E': case 'e': bytes += '\033'; break;
                case 'n': case 'l': bytes += '\n'; break;
                case 'r': bytes += '\r'; break;
                case 't': bytes += '\t'; break;
                case 'b': bytes += '\b'; break;
                case 'f': bytes += '\f'; break;
                case 's': bytes += ' '; break;
                default: bytes += next; break;  // \\ \^ \, \:
            }
        } else {
            bytes += c;
        }
    }
    return bytes;
}

// The string capabilities of a terminal type; none when it has no entry.
Capabilities ReadEntry(const std::string& name) {
    Capabilities capabilities;
    const std::string command = "infocmp -1 -x -r '" + name + "' 2>/dev/null";
    const ShellRun run = RunShell(command);
    if (run.status != 0) return {};
    const std::string& text = run.output;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] != '\t') continue;  // comments and the names line
        line = line.substr(1);
        const size_t equals = line.find('=');
        if (equals == std::string::npos || line.back() != ',') continue;  // flags and numbers
        capabilities[line.substr(0, equals)] = Unescape(line.substr(equals + 1, line.size() - equals - 2));
    }
    return capabilities;
}

// ---- what each capability must give -----------------------------------------

// The PC's codes are worked out from the keyboard's own layout here, not
// copied from the decoder's table: F1-F10 give four runs of ten codes, one
// run for each modifier, and F11 and F12 (the enhanced keyboard's) pairs
// from 85h; the cursor keys are keys of the numeric keypad, whose codes run
// from 47h in its order, with Alt 50h higher.
enum Held { Plain, Shift, Ctrl, Alt };

Codes FunctionKey(int number, Held held) {
    constexpr int FirstOfTen[] = {0x3B, 0x54, 0x5E, 0x68};  // F1 alone, with Shift, Ctrl, Alt
    return {0, number <= 10 ? FirstOfTen[held] + number - 1 : 0x85 + 2 * held + number - 11};
}

// The keypad's keys in the order of their codes.
constexpr std::string_view KeypadOrder = "789-456+1230.";

int KeypadCode(char keypadKey) { return 0x47 + static_cast<int>(KeypadOrder.find(keypadKey)); }

// With Ctrl: the first PC keyboard's codes for Left, Right, End, PgDn and
// Home (73h-77h) and for PgUp (84h); the enhanced keyboard's for the other
// keypad keys, from 8Dh in keypad order.
int CtrlKeypadCode(char keypadKey) {
    constexpr std::string_view FirstKeyboard = "46137";
    constexpr std::string_view Enhanced = "8-5+20.";
    if (keypadKey == '9') return 0x84;
    const size_t first = FirstKeyboard.find(keypadKey);
    return static_cast<int>(first != std::string_view::npos ? 0x73 + first : 0x8D + Enhanced.find(keypadKey));
}

struct CursorKey {
    const char* standard;  // terminfo's name for the key alone
    const char* extended;  // ncurses' stem for it with modifiers
    char keypadKey;        // the keypad key it is
};

const CursorKey CursorKeys[] = {
    {"kcuu1", "kUP", '8'},   // Up
    {"kcud1", "kDN", '2'},   // Down
    {"kcub1", "kLFT", '4'},  // Left
    {"kcuf1", "kRIT", '6'},  // Right
    {"khome", "kHOM", '7'},  // Home
    {"kend", "kEND", '1'},   // End
    {"kpp", "kPRV", '9'},    // PgUp
    {"knp", "kNXT", '3'},    // PgDn
    {"kich1", "kIC", '0'},   // Ins
    {"kdch1", "kDC", '.'},   // Del
};

// A cursor key's codes with `held`; Shift leaves it as it is.
Codes CursorCode(const CursorKey& key, Held held) {
    const int plain = KeypadCode(key.keypadKey);
    return {0, held == Ctrl ? CtrlKeypadCode(key.keypadKey) : held == Alt ? plain + 0x50 : plain};
}

// terminfo's kf13 and beyond are function keys with modifiers; where several
// are held, Ctrl wins over Shift and Alt over both.
void AddFunctionKeys(Numbering numbering, std::map<std::string, Codes>& expected) {
    for (int n = 1; n <= 12; ++n) expected["kf" + std::to_string(n)] = FunctionKey(n, Plain);
    if (numbering == Numbering::Xterm) {
        // kf13-kf24 Shift, kf25-kf36 Ctrl, kf37-kf48 Ctrl-Shift, kf49-kf60 Alt, kf61-kf63 Alt-Shift.
        const Held groups[] = {Plain, Shift, Ctrl, Ctrl, Alt, Alt};
        for (int n = 13; n <= 63; ++n) {
            expected["kf" + std::to_string(n)] = FunctionKey((n - 1) % 12 + 1, groups[(n - 1) / 12]);
        }
    } else if (numbering == Numbering::Rxvt) {
        // kf13-kf20 Shift-F3-F10, kf21-kf22 Shift-F11-F12, kf23-kf34 Ctrl-F1-F12,
        // kf35-kf42 Ctrl-Shift-F3-F10, kf43-kf44 Ctrl-Shift-F11-F12.
        for (int n = 13; n <= 20; ++n) expected["kf" + std::to_string(n)] = FunctionKey(n - 10, Shift);
        for (int n = 21; n <= 22; ++n) expected["kf" + std::to_string(n)] = FunctionKey(n - 10, Shift);
        for (int n = 23; n <= 34; ++n) expected["kf" + std::to_string(n)] = FunctionKey(n - 22, Ctrl);
        for (int n = 35; n <= 42; ++n) expected["kf" + std::to_string(n)] = FunctionKey(n - 32, Ctrl);
        for (int n = 43; n <= 44; ++n) expected["kf" + std::to_string(n)] = FunctionKey(n - 32, Ctrl);
    }
}

// ncurses' modifier digits: 3 Alt, 4 Alt-Shift, 5 Ctrl, 6 Ctrl-Shift, 7 Ctrl-Alt; none: Shift.
void AddCursorKeys(const std::vector<std::string>& modifiers, std::map<std::string, Codes>& expected) {
    for (const CursorKey& key : CursorKeys) {
        expected[key.standard] = CursorCode(key, Plain);
        for (const std::string& digit : modifiers) {
            const Held held = digit == "" ? Shift : (digit == "5" || digit == "6") ? Ctrl : Alt;
            expected[key.extended + digit] = CursorCode(key, held);
        }
    }
}

std::map<std::string, Codes> Expected(const TerminalType& type) {
    std::map<std::string, Codes> expected = {
        {"kbs", {8}},          // Backspace
        {"kcbt", {0, 0x0F}},   // Shift-Tab
        {"kent", {13}},        // keypad Enter
        {"ka1", {'7'}},        // keypad corners and centre in application mode
        {"ka3", {'9'}},        //
        {"kb2", {'5'}},        //
        {"kc1", {'1'}},        //
        {"kc3", {'3'}},        //
    };
    AddFunctionKeys(type.numbering, expected);
    AddCursorKeys(type.cursorModifiers, expected);
    for (const auto& [name, codes] : type.exceptions) expected[name] = codes;
    return expected;
}

Codes Decode(const std::string& bytes, bool& waiting) {
    KeyDecoder decoder;
    Codes codes;
    for (const char byte : bytes) {
        DecodedKeys out;
        DecodeByte(decoder, static_cast<uint8_t>(byte), out);
        codes.insert(codes.end(), out.codes, out.codes + out.count);
    }
    waiting = DecoderWaiting(decoder);
    return codes;
}

void PrintTo(const TerminalType& type, std::ostream* os) { *os << type.name; }

class TerminfoKeys : public testing::TestWithParam<TerminalType> {};

TEST_P(TerminfoKeys, DecodeToPcCodes) {
    const TerminalType& type = GetParam();
    const Capabilities entry = ReadEntry(type.name);
    if (entry.empty()) GTEST_SKIP() << "no terminfo entry for " << type.name;
    ASSERT_TRUE(entry.count("kf1")) << "an entry without F1: misread?";
    for (const auto& [name, codes] : Expected(type)) {
        const auto found = entry.find(name);
        if (found == entry.end()) continue;
        SCOPED_TRACE(name);
        bool waiting = false;
        EXPECT_EQ(Decode(found->second, waiting), codes);
        EXPECT_FALSE(waiting);
    }
}

INSTANTIATE_TEST_SUITE_P(CommonTypes, TerminfoKeys, testing::ValuesIn(TerminalTypes()),
                         [](const testing::TestParamInfo<TerminalType>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

TEST(TerminfoKeys, SomeEntryIsPresent) {
    bool any = false;
    for (const TerminalType& type : TerminalTypes()) any = any || !ReadEntry(type.name).empty();
    EXPECT_TRUE(any) << "none of the terminal types has a terminfo entry here";
}

// The reader itself: escapes as terminfo writes them.
TEST(TerminfoKeys, UnescapesTerminfoStrings) {
    EXPECT_EQ(Unescape("\\E[11\\^"), "\033[11^");
    EXPECT_EQ(Unescape("^?"), "\x7f");
    EXPECT_EQ(Unescape("^H"), "\b");
    EXPECT_EQ(Unescape("\\E^I"), "\033\t");
    EXPECT_EQ(Unescape("\\033O\\,\\\\"), "\033O,\\");
}

}  // namespace
