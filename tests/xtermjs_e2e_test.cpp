// Both programs in xterm.js, the terminal of VS Code: each on a
// pseudo-terminal whose output goes straight into a headless xterm.js, keys
// sent as xterm.js sends them (F9 ESC [ 2 0 ~, Alt-F9 ESC [ 2 0 ; 3 ~, Alt-x
// ESC x), and every cell's glyph and colour read back after each step. Its
// parser is written apart from those of tmux, xterm and urxvt, so what it
// parses differently, or a mode it lacks, shows here.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_screens.h"
#include "xtermjs_terminal.h"

namespace {

using Check = std::function<testing::AssertionResult(const XtermjsScreen&)>;

// The whole 80 x 25 screen, cell for cell, with the cursor shown.
Check Whole(const PcScreen& expected) {
    return [expected = std::make_shared<PcScreen>(expected)](const XtermjsScreen& s) {
        const testing::AssertionResult cells = ShowsScreen(s, *expected);
        if (!cells) return cells;
        return s.cursorVisible ? testing::AssertionSuccess() : testing::AssertionFailure() << "the cursor is hidden";
    };
}

// An 80 x 24 terminal: rows 1-23 of `expected`, cell for cell, the size
// notice on row 24, the cursor shown where the console's is.
Check WithSizeNotice(const PcScreen& expected) {
    return [expected = std::make_shared<PcScreen>(expected)](const XtermjsScreen& s) {
        if (s.columns != 80 || s.rows != 24) return testing::AssertionFailure() << "no 80 x 24 screen";
        for (int row = 1; row <= 23; ++row) {
            for (int column = 1; column <= 80; ++column) {
                const CapturedCell& cell = s.At(column, row);
                if (cell.glyph != expected->glyph[row - 1][column - 1] ||
                    !cell.LooksAs(expected->attribute[row - 1][column - 1])) {
                    return testing::AssertionFailure() << "cell " << column << "," << row << " differs\n" << s.Dump();
                }
            }
        }
        const testing::AssertionResult notice = ShowsSizeNotice(s);
        if (!notice) return notice;
        if (!s.cursorVisible || !CursorAt(s, expected->cursorColumn, expected->cursorRow)) {
            return testing::AssertionFailure() << "the cursor is not shown at the console's\n" << s.Dump();
        }
        return testing::AssertionSuccess();
    };
}

// ---- fileview's screens -----------------------------------------------------

// The files fileview is given.
const std::string SmallFile = "abc\r\nhello world 17 ch\r\nx";

std::vector<std::string> Lines(int from, int to) {
    std::vector<std::string> lines;
    for (int n = from; n <= to; ++n) lines.push_back("line " + std::to_string(n));
    return lines;
}

std::string FileOf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// fileview's screen: the question panel showing `question`, the text panel
// (when `text` is given) showing it, every other cell blank in 07h, and the
// cursor at (column, row).
Check Panels(const std::vector<std::string>& question, const std::vector<std::vector<std::string>>& text,
             int column, int row) {
    return [=](const XtermjsScreen& s) {
        std::vector<std::pair<Area, std::vector<std::string>>> areas{{QuestionPanel, question},
                                                                     {Area{1, 21, 80, 25, 0x07}, {}}};
        if (text.empty()) {
            areas.push_back({Area{38, 1, 80, 20, 0x07}, {}});
        } else {
            areas.push_back({Area{38, 1, 39, 20, 0x07}, {}});
            areas.push_back({TextPanel, text[0]});
        }
        for (const auto& [area, rows] : areas) {
            const testing::AssertionResult shown = Shows(s, area, rows);
            if (!shown) return shown;
        }
        if (!s.cursorVisible || !CursorAt(s, column, row)) {
            return testing::AssertionFailure() << "the cursor is not shown at " << column << "," << row << "\n"
                                               << s.Dump();
        }
        return testing::AssertionSuccess();
    };
}

std::vector<std::string> Report(const std::string& name, const std::string& lines, const std::string& longest) {
    return WithReport({FileviewPrompt, FileviewHint, name}, lines, longest);
}

// The question panel once `t` has been answered: the hint straight after
// the question, wrapped at the panel's edge.
std::vector<std::string> Answered(std::vector<std::string> report) {
    report.back() += "Kita";
    report.push_back("s puslapis - klavišas Enter.");
    return report;
}

// A page of the text panel: `rows` from its top, the cursor waiting in
// column 1 of the row after the last (row 20 at most).
Check Page(const std::vector<std::string>& question, const std::vector<std::string>& rows) {
    return Panels(question, {rows}, 40, rows.size() < 20 ? static_cast<int>(rows.size()) + 1 : 20);
}

// The normal end: the whole screen blank in 07h, the cursor shown at (1, 1).
Check ClearedScreen() { return Whole(PcScreen{}); }

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// ---- the cases --------------------------------------------------------------

// One step: what is sent (xterm.js key names; "text:" and text typed;
// "resize:" and columns "x" rows), then what the terminal must show.
struct Step {
    std::vector<std::string> input;
    Check shows;
};

enum class Program { Zorvik, Fileview };
enum class Colours { Sixteen, TrueColour };

struct Case {
    const char* title;
    Program program;
    Colours colours;
    int columns, rows;
    // The last step ends the program normally (status 0); its screen is
    // the one left after it.
    std::vector<Step> steps;
};

const PcScreen Start = ZorvikStartScreen();
const PcScreen Windows = ZorvikWindowStage();

// The window stage with `typed` (a few letters) after window 3's text.
PcScreen WindowsTyped(const std::string& typed) {
    PcScreen screen = ZorvikWindowStage();
    screen.Put(34, 22, typed, 0x07);
    screen.cursorColumn += static_cast<int>(Utf8Characters(typed).size());
    return screen;
}

const std::string Letters = "ąčęėįšųūž";

const std::vector<std::string> LongReport = Report("lines.txt", "45", "7");

const Case Cases[] = {
    {"zorvik in 16 colours, F10 leaving the screen",
     Program::Zorvik, Colours::Sixteen, 80, 25,
     {{{}, Whole(Start)}, {{"Enter"}, Whole(Windows)}, {{"F10"}, Whole(Windows)}}},
    // The exact PC palette, sent as 24-bit colours; the letters typed go as
    // UTF-8 and come back from code page 775.
    {"zorvik in 24-bit colour, Lithuanian letters typed, F10 leaving the screen",
     Program::Zorvik, Colours::TrueColour, 80, 25,
     {{{}, Whole(Start)},
      {{"Enter"}, Whole(Windows)},
      {{"text:" + Letters}, Whole(WindowsTyped(Letters))},
      {{"F10"}, Whole(WindowsTyped(Letters))}}},
    {"F9 steps window 3 through its three frames",
     Program::Zorvik, Colours::TrueColour, 80, 25,
     {{{}, Whole(Start)},
      {{"Enter"}, Whole(Windows)},
      {{"F9"}, Whole(ZorvikWindowStage(ZorvikDoubleFrame))},
      {{"F9"}, Whole(ZorvikWindowStage(ZorvikBlankFrame))},
      {{"F9"}, Whole(Windows)},
      {{"F10"}, Whole(Windows)}}},
    // Alt with a key is a key of its own, with no character: Alt-x typed as
    // "x", Alt-F9 taken for F9 or Alt-F10 for F10 would each show in the
    // screen after the one F9 (or end the program).
    {"Alt-x, Alt-F9, Alt-F10 and the arrows are ignored",
     Program::Zorvik, Colours::TrueColour, 80, 25,
     {{{}, Whole(Start)},
      {{"Enter"}, Whole(Windows)},
      {{"Alt+x", "Alt+F9", "Alt+F10", "ArrowUp", "ArrowLeft", "Alt+ArrowDown", "F9"},
       Whole(ZorvikWindowStage(ZorvikDoubleFrame))},
      {{"F10"}, Whole(ZorvikWindowStage(ZorvikDoubleFrame))}}},
    {"80 x 24: the size notice, then the whole screen at 80 x 25",
     Program::Zorvik, Colours::TrueColour, 80, 24,
     {{{}, WithSizeNotice(Start)},
      {{"resize:80x25"}, Whole(Start)},
      {{"Enter"}, Whole(Windows)},
      {{"F10"}, Whole(Windows)}}},
    {"fileview's statistics, then no",
     Program::Fileview, Colours::TrueColour, 80, 25,
     {{{}, Panels({FileviewPrompt, FileviewHint}, {}, 1, 3)},
      {{"text:small.txt", "Enter"}, Panels(Report("small.txt", "3", "17"), {}, 34, 6)},
      {{"n"}, ClearedScreen()}}},
    {"fileview's pager through 45 lines",
     Program::Fileview, Colours::Sixteen, 80, 25,
     {{{}, Panels({FileviewPrompt, FileviewHint}, {}, 1, 3)},
      {{"text:lines.txt", "Enter"}, Panels(LongReport, {}, 34, 6)},
      {{"t"}, Page(Answered(LongReport), Lines(1, 19))},
      {{"Enter"}, Page(Answered(LongReport), Lines(20, 38))},
      {{"Enter"}, Page(Answered(LongReport), Join({Lines(28, 38), {""}, Lines(39, 45)}))},
      {{"Enter"}, ClearedScreen()}}},
};

class XtermjsTest : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const std::string unavailable = XtermjsUnavailable();
        if (!unavailable.empty()) GTEST_SKIP() << "xterm.js cannot run here: " << unavailable;
    }

    static void Send(XtermjsTerminal& terminal, const std::vector<std::string>& input) {
        std::vector<std::string> keys;
        const auto flush = [&] {
            if (!keys.empty()) terminal.Keys(keys);
            keys.clear();
        };
        for (const std::string& item : input) {
            if (item.rfind("text:", 0) == 0) {
                flush();
                terminal.Type(item.substr(5));
            } else if (item.rfind("resize:", 0) == 0) {
                flush();
                const size_t x = item.find('x');
                terminal.Resize(std::stoi(item.substr(7, x - 7)), std::stoi(item.substr(x + 1)));
            } else {
                keys.push_back(item);
            }
        }
        flush();
    }
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.title; }

TEST_P(XtermjsTest, ShowsEveryStep) {
    const Case& c = GetParam();
    FixtureDirectory files("xtermjs_e2e");
    files.Write("small.txt", SmallFile);
    files.Write("lines.txt", FileOf(Lines(1, 45)));
    Environment environment;
    if (c.colours == Colours::TrueColour) environment.emplace_back("COLORTERM", "truecolor");
    XtermjsTerminal terminal({c.program == Program::Zorvik ? ZORVIK : FILEVIEW}, c.columns, c.rows, environment,
                             files.Path(""));
    for (size_t n = 0; n < c.steps.size(); ++n) {
        const Step& step = c.steps[n];
        SCOPED_TRACE(testing::Message() << "step " << n + 1);
        Send(terminal, step.input);
        const bool last = n + 1 == c.steps.size();
        if (last) {
            ASSERT_EQ(terminal.WaitExit(), 0) << terminal.Screen().Dump();
        }
        const XtermjsScreen screen = terminal.WaitFor([&](const XtermjsScreen& s) { return bool(step.shows(s)); });
        ASSERT_TRUE(step.shows(screen));
        if (c.colours == Colours::TrueColour) {
            EXPECT_EQ(screen.paletteColours, 0) << "colours sent from the palette";
            EXPECT_GT(screen.trueColours, 0);
        } else {
            EXPECT_EQ(screen.trueColours, 0) << "24-bit colours sent";
            EXPECT_GT(screen.paletteColours, 0);
        }
        // Autowrap is off while the program runs; after it every mode is
        // as it was before, autowrap on again.
        EXPECT_EQ(screen.autowrap, last) << (last ? "autowrap not restored" : "autowrap on while running");
        if (last) {
            EXPECT_EQ(testing::PrintToString(screen.modesChanged), "{}") << "modes not restored";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, XtermjsTest, testing::ValuesIn(Cases), TitleName<Case>);

}  // namespace
