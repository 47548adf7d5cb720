// zorvik end to end in an 80 x 25 tmux pane: keys typed with send-keys, the
// screen read back with capture-pane, characters and colours, against the
// layout the program is meant to show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_screens.h"

namespace {

// A run of cells on screen: 1-based row and columns, the glyphs expected
// there (UTF-8; empty to check the attribute alone) and their attribute.
struct Span {
    int row, from, to;
    std::string text;
    int attribute;
};

void ExpectSpans(const CapturedScreen& screen, const std::vector<Span>& spans) {
    for (const Span& s : spans) {
        if (!s.text.empty()) {
            EXPECT_EQ(screen.Text(s.row, s.from, s.to), s.text) << "row " << s.row << " columns " << s.from << "-" << s.to;
        }
        EXPECT_TRUE(screen.AllAttribute(s.row, s.from, s.to, s.attribute))
            << "row " << s.row << " columns " << s.from << "-" << s.to << " not in " << std::hex << s.attribute
            << ", column " << std::dec << s.from << " has " << std::hex << screen.At(s.from, s.row).Attribute();
    }
}

// The six glyphs of a frame style: corners, edges, in the order drawn.
struct Style {
    const char* topLeft;
    const char* horizontal;
    const char* topRight;
    const char* vertical;
    const char* bottomLeft;
    const char* bottomRight;
};

constexpr Style Single{"┌", "─", "┐", "│", "└", "┘"};
constexpr Style Double{"╔", "═", "╗", "║", "╚", "╝"};
constexpr Style Blank{" ", " ", " ", " ", " ", " "};

// A window's frame on screen with its title centred in the top edge.
struct Frame {
    int left, top, right, bottom;
    int attribute;
    std::string title;  // "" for none
    int titleColumn;
};

constexpr int TitleAttr = 0x5F;
const Frame Window1{8, 5, 37, 16, 0x1F, " 1 ", 21};
const Frame Window2{40, 5, 69, 16, 0x1F, " 2 ", 53};
const Frame Window3{27, 18, 51, 23, 0x2F, " 3 ", 38};
const Frame OuterFrame{1, 2, 80, 24, 0x1E, "", 0};

void ExpectFrame(const CapturedScreen& screen, const Frame& f, const Style& s) {
    SCOPED_TRACE(testing::Message() << "frame at " << f.left << "," << f.top);
    const int inner = f.right - f.left - 1;
    std::string top = s.topLeft + Repeat(s.horizontal, inner) + s.topRight;
    std::vector<Span> spans{{f.top, f.left, f.right, "", f.attribute},
                            {f.bottom, f.left, f.right, s.bottomLeft + Repeat(s.horizontal, inner) + s.bottomRight,
                             f.attribute}};
    if (!f.title.empty()) {
        const int last = f.titleColumn + static_cast<int>(f.title.size()) - 1;
        top = s.topLeft + Repeat(s.horizontal, f.titleColumn - f.left - 1) + f.title +
              Repeat(s.horizontal, f.right - last - 1) + s.topRight;
        spans[0] = Span{f.top, f.left, f.titleColumn - 1, "", f.attribute};
        spans.push_back({f.top, f.titleColumn, last, f.title, TitleAttr});
        spans.push_back({f.top, last + 1, f.right, "", f.attribute});
    }
    EXPECT_EQ(screen.Text(f.top, f.left, f.right), top);
    for (int row = f.top + 1; row < f.bottom; ++row) {
        spans.push_back({row, f.left, f.left, s.vertical, f.attribute});
        spans.push_back({row, f.right, f.right, s.vertical, f.attribute});
    }
    ExpectSpans(screen, spans);
}

// Window 3's interior (screen columns 28-50, rows 19-22) as the console is
// meant to treat typed bytes: this test's own model of wrapping and
// scrolling, cell by cell.
struct Interior {
    static constexpr int Columns = 23;
    static constexpr int Rows = 4;
    static constexpr int Left = 28;
    static constexpr int Top = 19;
    std::string glyph[Rows][Columns];
    int attribute[Rows][Columns];
    int x = 1;
    int y = 1;

    Interior() {
        for (int r = 0; r < Rows; ++r) BlankRow(r);
    }
    void BlankRow(int r) {
        for (int c = 0; c < Columns; ++c) {
            glyph[r][c] = " ";
            attribute[r][c] = 0x07;
        }
    }
    void LineFeed() {
        if (y < Rows) {
            ++y;
            return;
        }
        for (int r = 0; r + 1 < Rows; ++r) {
            for (int c = 0; c < Columns; ++c) {
                glyph[r][c] = glyph[r + 1][c];
                attribute[r][c] = attribute[r + 1][c];
            }
        }
        BlankRow(Rows - 1);
    }
    void Store(const std::string& g) {
        glyph[y - 1][x - 1] = g;
        attribute[y - 1][x - 1] = 0x07;
        if (x < Columns) {
            ++x;
        } else {
            x = 1;
            LineFeed();
        }
    }
    // Typed UTF-8 text, with the console's control bytes; Enter (CR) is the
    // key loop's: CR, then a line break.
    void Type(const std::string& text) {
        for (size_t i = 0; i < text.size();) {
            const unsigned char byte = static_cast<unsigned char>(text[i]);
            const size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            if (byte == '\r') {
                x = 1;
                LineFeed();
            } else if (byte == '\n') {
                LineFeed();
            } else if (byte == '\b') {
                if (x > 1) --x;
            } else if (byte != '\a') {
                Store(text.substr(i, length));
            }
            i += length;
        }
    }
    bool Shows(const CapturedScreen& screen) const {
        for (int r = 0; r < Rows; ++r) {
            for (int c = 0; c < Columns; ++c) {
                const CapturedCell& cell = screen.At(Left + c, Top + r);
                if (cell.glyph != glyph[r][c] || cell.Attribute() != attribute[r][c]) return false;
            }
        }
        return screen.cursorColumn == Left + x - 1 && screen.cursorRow == Top + y - 1;
    }
    std::string Dump() const {
        std::string text;
        for (int r = 0; r < Rows; ++r) {
            for (int c = 0; c < Columns; ++c) text += glyph[r][c];
            text += "|\n";
        }
        return text + "cursor " + std::to_string(Left + x - 1) + "," + std::to_string(Top + y - 1) + "\n";
    }
};

// The interior as the window stage leaves it: the two texts, the first 16
// cells in white on blue, the cursor at (7, 4).
Interior ActiveWindowAtStart() {
    Interior interior;
    interior.Type("Aktyvus langas. Rinkite tekstą šiame lange arba spauskite valdymo klavišus ");
    for (int c = 0; c < 16; ++c) interior.attribute[0][c] = 0x1F;
    return interior;
}

const std::string Note = "Apatinė ekrano eilutė aprašo programos valdymo klavišus";

CapturedScreen WaitForStartScreen(const TmuxPane& pane) {
    return pane.WaitFor([](const CapturedScreen& s) { return s.Text(3, 2, 28) == ZorvikPrompt && s.cursorRow == 4; });
}

// Waits until window 3 shows what the model holds.
CapturedScreen WaitForInterior(const TmuxPane& pane, const Interior& interior,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return pane.WaitFor([&](const CapturedScreen& s) { return interior.Shows(s); }, limit);
}

void ExpectInterior(const CapturedScreen& screen, const Interior& interior) {
    EXPECT_TRUE(interior.Shows(screen)) << "expected\n" << interior.Dump() << "shown\n" << screen.Dump();
}

// Starts zorvik, presses Enter at the prompt and waits for the window stage.
void StartWindowStage(TmuxPane& pane) {
    WaitForStartScreen(pane);
    pane.Keys({"Enter"});
    const CapturedScreen screen = WaitForInterior(pane, ActiveWindowAtStart());
    ASSERT_TRUE(ActiveWindowAtStart().Shows(screen)) << screen.Dump();
}

// Ends zorvik with F10 before the pane goes: a program left running would
// only see its terminal vanish.
void EndWithF10(TmuxPane& pane) {
    pane.Keys({"F10"});
    EXPECT_EQ(pane.WaitExit(), 0);
}

TEST(ZorvikStartScreen, BarsFrameAndPrompt) {
    TmuxPane pane(ZORVIK);
    const CapturedScreen screen = WaitForStartScreen(pane);
    ExpectSpans(screen, {
        {1, 1, 34, Repeat("_", 34), 0x70},                    // title bar
        {1, 35, 42, " ZORVIK ", 0x74},
        {1, 43, 80, Repeat("_", 38), 0x70},
        {25, 1, 2, "  ", 0x70},                               // key bar
        {25, 3, 7, "F9-  ", 0x74},
        {25, 8, 28, "Rėmelio tipo keitimas", 0x70},
        {25, 29, 34, "  F10-", 0x74},
        {25, 35, 42, " Pabaiga", 0x70},
        {25, 43, 80, Repeat(" ", 38), 0x70},
        {3, 2, 28, ZorvikPrompt, 0x07},                       // the prompt inside the frame
        {3, 29, 79, Repeat(" ", 51), 0x07},
    });
    ExpectFrame(screen, OuterFrame, Single);
    EXPECT_EQ(screen.cursorColumn, 2);
    EXPECT_EQ(screen.cursorRow, 4);
    EXPECT_TRUE(ShowsScreen(screen, ZorvikStartScreen()));  // every cell, as in the other terminals
    pane.Keys({"C-c"});  // the break ends the wait for Enter too
    EXPECT_EQ(pane.WaitExit(), 255);
    EXPECT_EQ(pane.Capture().Text(4, 2, 3), "^C");
}

TEST(ZorvikStartScreen, TypingBeforeEnterEchoesFromRow4AndTakesAtMost126) {
    TmuxPane pane(ZORVIK);
    WaitForStartScreen(pane);
    std::string typed;
    for (int n = 0; n < 130; ++n) typed += static_cast<char>('0' + n % 10 + (n / 10 % 2) * ('a' - '0'));
    pane.Literal(typed.substr(0, 60));
    pane.Keys({"F1"});  // a function key is ignored
    pane.Literal(typed.substr(60));
    // 78 characters on row 4, 48 on row 5; the last 4 are neither stored nor shown.
    CapturedScreen screen = pane.WaitFor([&](const CapturedScreen& s) {
        return s.cursorColumn == 50 && s.cursorRow == 5 && s.Text(5, 49, 49) == typed.substr(125, 1);
    });
    EXPECT_EQ(screen.Text(4, 2, 79), typed.substr(0, 78));
    EXPECT_EQ(screen.Text(5, 2, 50), typed.substr(78, 48) + " ") << screen.Dump();
    // Backspace takes back the 126th, so one more fits, and it goes where the 126th was.
    pane.Keys({"BSpace"});
    pane.Literal("Z");
    screen = pane.WaitFor([](const CapturedScreen& s) { return s.Text(5, 49, 49) == "Z"; });
    EXPECT_EQ(screen.Text(5, 48, 51), typed.substr(124, 1) + "Z  ");
    EXPECT_EQ(screen.cursorColumn, 50);
    pane.Keys({"Enter"});
    screen = pane.WaitFor([](const CapturedScreen& s) { return s.Text(3, 2, 56) == Note; });
    // The frame is gone, the note stands over the prompt, the echo stays
    // where the windows do not cover it.
    ExpectSpans(screen, {
        {2, 1, 80, Repeat(" ", 80), 0x07},
        {24, 1, 80, Repeat(" ", 80), 0x07},
        {3, 1, 80, " " + Note + Repeat(" ", 24), 0x07},
        {4, 2, 79, typed.substr(0, 78), 0x07},
        {5, 2, 7, typed.substr(78, 6), 0x07},
        {5, 38, 39, typed.substr(114, 2), 0x07},
    });
    for (int row = 3; row <= 23; ++row) {
        ExpectSpans(screen, {{row, 1, 1, " ", 0x07}, {row, 80, 80, " ", 0x07}});  // the frame's sides
    }
    EndWithF10(pane);
    EXPECT_FALSE(pane.SettingsBefore().empty());
    EXPECT_EQ(pane.SettingsBefore(), pane.SettingsAfter());
}

TEST(ZorvikWindows, ThreeWindowsAndTheActiveText) {
    TmuxPane pane(ZORVIK);
    StartWindowStage(pane);
    const CapturedScreen screen = pane.Capture();
    ExpectFrame(screen, Window1, Single);
    ExpectFrame(screen, Window2, Single);
    ExpectFrame(screen, Window3, Single);
    ExpectSpans(screen, {
        {5, 21, 23, " 1 ", TitleAttr},
        {5, 53, 55, " 2 ", TitleAttr},
        {18, 38, 40, " 3 ", TitleAttr},
        {6, 9, 22, "Pasyvus langas", 0x07},
        {6, 41, 54, "Pasyvus langas", 0x07},
        {6, 23, 36, Repeat(" ", 14), 0x07},
        {7, 9, 36, Repeat(" ", 28), 0x07},                    // interiors keep the console's colour
        {19, 28, 43, "Aktyvus langas. ", 0x1F},
        {19, 44, 50, "Rinkite", 0x07},
        {22, 28, 50, "višus" + Repeat(" ", 18), 0x07},
        {1, 35, 42, " ZORVIK ", 0x74},                        // the bars stay
        {25, 36, 42, "Pabaiga", 0x70},
    });
    EXPECT_EQ(screen.cursorColumn, 28 + 6);
    EXPECT_EQ(screen.cursorRow, 22);
    EXPECT_TRUE(ShowsScreen(screen, ZorvikWindowStage()));  // every cell, as in the other terminals
    EndWithF10(pane);
}

struct TypingStep {
    const char* name;
    std::vector<std::string> keys;
    std::string bytes;  // what the keys are for the console, in UTF-8
};

const TypingStep TypingSteps[] = {
    {"16 characters fill the last row, no scroll yet", {"lit:sixteen letters!"}, "sixteen letters!"},
    // The model moves attributes with the rows: the white-on-blue cells leave here.
    {"one more fills the bottom-right cell and scrolls", {"lit:x"}, "x"},
    {"code page 775 letters, wrapping", {"lit:ąčęėįšųūž ĄČĘĖĮŠŲŪŽ and more to wrap"}, "ąčęėįšųūž ĄČĘĖĮŠŲŪŽ and more to wrap"},
    {"Enter: column 1 of the next row", {"Enter"}, "\r"},
    {"Ctrl-J: one row down in the same column", {"lit:down", "C-j", "lit:here"}, "down\nhere"},
    {"Backspace moves left and erases nothing", {"lit:ab", "BSpace", "BSpace", "lit:X"}, "ab\b\bX"},
    {"Ctrl-G rings the bell and writes nothing", {"lit:bell", "C-g"}, "bell\a"},
};

TEST(ZorvikWindows, TypingWrapsAndScrollsTheActiveWindow) {
    TmuxPane pane(ZORVIK);
    StartWindowStage(pane);
    Interior interior = ActiveWindowAtStart();
    const std::string bellFlag = "display -p -t main '#{window_bell_flag}'";
    EXPECT_EQ(pane.Tmux(bellFlag), "0\n");
    for (const TypingStep& step : TypingSteps) {
        SCOPED_TRACE(step.name);
        for (const std::string& key : step.keys) SendKey(pane, key);
        interior.Type(step.bytes);
        const CapturedScreen screen = WaitForInterior(pane, interior);
        ExpectInterior(screen, interior);
    }
    EXPECT_EQ(pane.Tmux(bellFlag), "1\n");
    ExpectFrame(pane.Capture(), Window3, Single);
    EndWithF10(pane);
}

TEST(ZorvikWindows, F9StepsWindow3ThroughTheStylesAndKeepsTextAndCursor) {
    TmuxPane pane(ZORVIK);
    StartWindowStage(pane);
    Interior interior = ActiveWindowAtStart();
    pane.Literal("typed");
    interior.Type("typed");
    WaitForInterior(pane, interior);
    const Style styles[] = {Double, Blank, Single};
    for (const Style& style : styles) {
        SCOPED_TRACE(testing::Message() << "style with corner \"" << style.topLeft << "\"");
        pane.Keys({"F9"});
        const CapturedScreen screen =
            pane.WaitFor([&](const CapturedScreen& s) { return s.Text(18, 27, 27) == style.topLeft; });
        ExpectFrame(screen, Window3, style);
        ExpectFrame(screen, Window1, Single);
        ExpectFrame(screen, Window2, Single);
        ExpectInterior(screen, interior);
    }
    pane.Literal("!");  // typing goes on where it stopped
    interior.Type("!");
    ExpectInterior(WaitForInterior(pane, interior), interior);
    EndWithF10(pane);
}

TEST(ZorvikWindows, OtherExtendedKeysAreIgnored) {
    TmuxPane pane(ZORVIK);
    StartWindowStage(pane);
    const CapturedScreen before = pane.Capture();
    // Alt-letters as ESC and the letter: what xterm sends with its Alt mode
    // set while zorvik runs, in place of an 8-bit character ("ø" for Alt-x).
    pane.Keys({"S-F9", "C-F9", "M-F9", "Up", "Down", "Left", "Right", "F1", "F8", "Home", "PPage", "IC", "DC",
               "M-x", "M-a", "M-z"});
    pane.Literal("m");
    Interior interior = ActiveWindowAtStart();
    interior.Type("m");
    const CapturedScreen after = WaitForInterior(pane, interior);
    ExpectInterior(after, interior);
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            if (row == 22 && column == 34) continue;  // where the "m" went
            EXPECT_EQ(after.At(column, row).glyph, before.At(column, row).glyph) << column << "," << row;
            EXPECT_EQ(after.At(column, row).Attribute(), before.At(column, row).Attribute()) << column << "," << row;
        }
    }
    EndWithF10(pane);
}

TEST(ZorvikWindows, F10EndsWithStatus0AndLeavesScreenAndTerminalAsTheyWere) {
    TmuxPane pane(ZORVIK);
    StartWindowStage(pane);
    Interior interior = ActiveWindowAtStart();
    pane.Literal("last words");
    interior.Type("last words");
    const CapturedScreen before = WaitForInterior(pane, interior);
    pane.Keys({"F10"});
    EXPECT_EQ(pane.WaitExit(), 0);
    const CapturedScreen after = pane.Capture();
    EXPECT_TRUE(SameScreen(before, after)) << "before\n" << before.Dump() << "after\n" << after.Dump();
    EXPECT_TRUE(after.cursorVisible);
    EXPECT_FALSE(pane.SettingsBefore().empty());
    EXPECT_EQ(pane.SettingsBefore(), pane.SettingsAfter());
}

TEST(ZorvikWindows, CtrlCWritesCaretCInWindow3AndEndsWith255) {
    TmuxPane pane(ZORVIK);
    StartWindowStage(pane);
    Interior interior = ActiveWindowAtStart();
    pane.Literal("ab");
    interior.Type("ab");
    WaitForInterior(pane, interior);
    pane.Keys({"C-c"});
    EXPECT_EQ(pane.WaitExit(), 255);
    interior.Type("^C\r");  // the caret, the C, then CR and LF: the model's CR is both
    ExpectInterior(pane.Capture(), interior);
    EXPECT_EQ(pane.SettingsBefore(), pane.SettingsAfter());
}

// A long text of letters, digits, punctuation and Lithuanian letters, the
// same every run (no "-", which tmux would take for an option at the start
// of a piece, and no ";", its command separator).
std::string PasteText(int characters) {
    const std::vector<std::string> alphabet{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                            "n", "o", "p", "r", "s", "t", "u", "v", "z", "0", "1", "2", "3",
                                            "4", "5", "6", "7", "8", "9", " ", ".", ",", "!", "?", "(", "+",
                                            ")", "ą", "č", "ę", "ė", "į", "š", "ų", "ū", "ž", "Ą", "Ž"};
    std::string text;
    unsigned state = 12345;
    for (int n = 0; n < characters; ++n) {
        state = state * 1103515245u + 12345u;
        text += alphabet[(state >> 16) % alphabet.size()];
    }
    return text;
}

TEST(ZorvikWindows, PasteOf10000CharactersEndsAsTheModelSays) {
    TmuxPane pane(ZORVIK);
    StartWindowStage(pane);
    const std::string text = PasteText(10000);
    // send-keys takes the text in pieces; cut only between characters.
    for (size_t at = 0; at < text.size();) {
        size_t end = std::min(at + 400, text.size());
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        pane.Literal(text.substr(at, end - at));
        at = end;
    }
    Interior interior = ActiveWindowAtStart();
    interior.Type(text);
    const CapturedScreen screen = WaitForInterior(pane, interior, std::chrono::seconds(60));
    ExpectInterior(screen, interior);
    ExpectFrame(screen, Window3, Single);
    EndWithF10(pane);
}

}  // namespace
