// zorvik in real terminal emulators, xterm and urxvt, each in its own X
// server (Xvfb): keys pressed with xdotool, so that the terminal itself makes
// the bytes the program reads, and the screen read back from screenshots,
// cell by cell. A cell's colours are checked against the PC palette; its
// glyph against the same text drawn by the same terminal in a second window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e_screens.h"
#include "x11_terminal.h"

namespace {

// A run of cells: its text and the attribute it is drawn in.
using Span = CellRun;
using Row = std::vector<Span>;

std::vector<std::string> Glyphs(const std::string& utf8) {
    std::vector<std::string> glyphs;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        glyphs.push_back(utf8.substr(i, length));
        i += length;
    }
    return glyphs;
}

std::string TextOf(const Row& row) {
    std::string text;
    for (const Span& span : row) text += span.text;
    return text;
}

// How a cell of `glyph` in `attribute` looks: a blank draws nothing.
CellLook Look(const std::string& glyph, int attribute) {
    return {(attribute >> 4) & 0x07, glyph == " " ? -1 : attribute & 0x0F};
}

// The row's cells from `column` on show the spans: each cell in its colours,
// with the glyph the reference shows at the same place of `referenceRow`.
void ExpectRow(const Screenshot& shot, int row, int column, const Row& spans, const Screenshot& reference,
               int referenceRow) {
    int at = column;
    for (const Span& span : spans) {
        for (const std::string& glyph : Glyphs(span.text)) {
            SCOPED_TRACE(testing::Message() << "cell " << at << "," << row << " \"" << glyph << "\"");
            const CellLook look = LookOf(shot, at, row);
            const CellLook expected = Look(glyph, span.attribute);
            EXPECT_EQ(look.background, expected.background);
            EXPECT_EQ(look.foreground, expected.foreground);
            const int centre = CentreColour(shot, at, row);
            if (glyph == " ") {
                EXPECT_EQ(centre, expected.background);
            } else {
                EXPECT_TRUE(centre == expected.background || centre == expected.foreground) << "centre " << centre;
            }
            EXPECT_TRUE(GlyphOf(shot, at, row) == GlyphOf(reference, at - column + 1, referenceRow))
                << "not the glyph the terminal draws for it";
            ++at;
        }
    }
}

// Where two shots differ, for failure messages.
std::string Differences(const Screenshot& a, const Screenshot& b) {
    if (a.width != b.width || a.height != b.height) return "shots of different sizes";
    std::string cells;
    int count = 0;
    for (int row = 1; row <= TerminalRows; ++row) {
        for (int column = 1; column <= TerminalColumns; ++column) {
            if (GlyphOf(a, column, row) == GlyphOf(b, column, row) && LookOf(a, column, row) == LookOf(b, column, row)) {
                continue;
            }
            if (++count <= 10) cells += " " + std::to_string(column) + "," + std::to_string(row);
        }
    }
    return std::to_string(count) + " cells differ:" + cells;
}

// ---- zorvik's screens -------------------------------------------------------

// The start screen's rows as drawn: the title bar, the key bar, the frame's
// top, the prompt's row, the frame's sides (rows 5-23) and its bottom.
struct StartRows {
    Row title, keys, top, prompt, side, bottom;
};
const PcScreen Start = ZorvikStartScreen();
const StartRows StartScreen{RunsOf(Start, 1), RunsOf(Start, 25), RunsOf(Start, 2),
                            RunsOf(Start, 3), RunsOf(Start, 5),  RunsOf(Start, 24)};

// The lines for a reference of the start screen, each row's text as
// `bytes` makes it, in the order ExpectStartScreen reads them.
template <typename Bytes>
std::vector<std::string> StartScreenLines(const StartRows& rows, Bytes bytes) {
    std::vector<std::string> lines;
    for (const Row* row : {&rows.title, &rows.keys, &rows.top, &rows.prompt, &rows.side, &rows.bottom}) {
        lines.push_back(bytes(TextOf(*row)));
    }
    return lines;
}

void ExpectStartScreen(const Screenshot& shot, const StartRows& rows, const Screenshot& reference) {
    ExpectRow(shot, 1, 1, rows.title, reference, 1);
    ExpectRow(shot, 25, 1, rows.keys, reference, 2);
    ExpectRow(shot, 2, 1, rows.top, reference, 3);
    ExpectRow(shot, 3, 1, rows.prompt, reference, 4);
    for (int row = 5; row <= 23; ++row) ExpectRow(shot, row, 1, rows.side, reference, 5);
    ExpectRow(shot, 24, 1, rows.bottom, reference, 6);
}

// Window 3's frame in each style: its top edge (with the title) and a side.
struct Window3Style {
    const char* name;
    Row top;
    Row bottom;
    std::string side;
};

Window3Style Window3In(const char* name, const std::string& style) {
    const PcScreen windows = ZorvikWindowStage(style);
    return {name, RunsOf(windows, 18, 27, 51), RunsOf(windows, 23, 27, 51), windows.glyph[18][26]};
}

const Window3Style Single = Window3In("single", ZorvikSingleFrame);
const Window3Style Double = Window3In("double", ZorvikDoubleFrame);
const Window3Style Blank = Window3In("blank", ZorvikBlankFrame);

// Window 3's interior as the window stage leaves it, `typed` after its text.
std::vector<Row> Window3Text(const std::string& typed = "") {
    return {{{"Aktyvus langas. ", 0x1F}, {"Rinkite", 0x07}},
            {{" tekstą šiame lange arb", 0x07}},
            {{"a spauskite valdymo kla", 0x07}},
            {{"višus " + typed, 0x07}}};
}

// ---- the fixture ------------------------------------------------------------

enum class Colours { Sixteen, TrueColour };

struct Case {
    Emulator emulator;
    Colours colours;
};

std::string CaseTitle(const Case& c) {
    return std::string(EmulatorName(c.emulator)) + (c.colours == Colours::TrueColour ? "_truecolor" : "_16colours");
}

std::string CaseName(const testing::TestParamInfo<Case>& info) { return CaseTitle(info.param); }

void PrintTo(const Case& c, std::ostream* out) { *out << CaseTitle(c); }

class RealTerminal : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const std::string missing = MissingPrograms(GetParam().emulator);
        if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing << " (tools/ensure-deps installs them)";
        server_.emplace();
        if (!server_->Running()) GTEST_SKIP() << "no X server could be started: " << server_->Failure();
    }

    std::unique_ptr<X11Terminal> StartZorvik() {
        const std::string colourTerm = GetParam().colours == Colours::TrueColour ? "COLORTERM=truecolor " : "";
        auto terminal = std::make_unique<X11Terminal>(*server_, GetParam().emulator, "env " + colourTerm + ZORVIK);
        EXPECT_TRUE(terminal->Started()) << EmulatorName(GetParam().emulator) << " showed no window: " << terminal->Failure();
        return terminal;
    }

    // The lines drawn by the same terminal in a second window below the
    // first, in its own colours: the glyphs every cell is compared with.
    Screenshot Reference(const std::vector<std::string>& lines, const std::string& locale = "") {
        const std::string path = server_->Directory() + "/reference.txt";
        std::ofstream file(path, std::ios::binary);
        for (const std::string& line : lines) file << line << "\r\n";
        file.close();
        reference_ = std::make_unique<X11Terminal>(*server_, GetParam().emulator, "cat " + path, 390, locale);
        EXPECT_TRUE(reference_->Started()) << "the reference showed no window: " << reference_->Failure();
        EXPECT_EQ(reference_->WaitExit(), 0);
        return Settled(*reference_);
    }

    // A shot once the screen has stopped changing.
    static Screenshot Settled(const X11Terminal& terminal) {
        Screenshot last = terminal.Shot();
        for (int tries = 0; tries < 50; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Screenshot next = terminal.Shot();
            if (next == last && next.width > 0) return next;
            last = next;
        }
        return last;
    }

    static Screenshot WaitForLook(const X11Terminal& terminal, int column, int row, CellLook look) {
        terminal.WaitFor([&](const Screenshot& s) { return LookOf(s, column, row) == look; });
        return Settled(terminal);
    }

    static Screenshot WaitForStartScreen(const X11Terminal& terminal) {
        return WaitForLook(terminal, 2, 3, Look("P", 0x07));  // the prompt's first letter
    }

    // Enter at the prompt, then the windows: window 3's title drawn.
    static Screenshot WaitForWindowStage(const X11Terminal& terminal) {
        WaitForStartScreen(terminal);
        terminal.Keys({"Return"});
        return WaitForWindow3(terminal);
    }

    static Screenshot WaitForWindow3(const X11Terminal& terminal) {
        return WaitForLook(terminal, 39, 18, Look("3", 0x5F));  // its title
    }

    void EndWithF10(const X11Terminal& terminal) {
        terminal.Keys({"F10"});
        EXPECT_EQ(terminal.WaitExit(), 0);
        EXPECT_FALSE(terminal.SettingsBefore().empty());
        EXPECT_EQ(terminal.SettingsBefore(), terminal.SettingsAfter());
    }

    std::optional<XServer> server_;
    std::unique_ptr<X11Terminal> reference_;
};

// The start screen in 16 colours (the terminal's palette set to the PC's)
// and in 24-bit colour.
class RealTerminalColours : public RealTerminal {};

// fileview's second page, each row shorter than the one it replaces, over
// the text panel's green: the rest of each row must show green blanks, which
// these terminals, filling an erase with the current background, are sent
// as an erase.
TEST_P(RealTerminalColours, PagerRowsShorterThanTheOnesTheyReplaceEndInTheGreenPanel) {
    constexpr int TextColours = 0x27;
    std::vector<std::string> secondPage;
    {
        std::ofstream file(server_->Directory() + "/pages.txt", std::ios::binary);
        for (int line = 1; line <= 19; ++line) {
            std::string text = "line " + std::to_string(line);
            text.resize(38, '-');
            file << text << "\r\n";
        }
        for (int line = 20; line <= 38; ++line) {
            file << "line " << line << "\r\n";
            secondPage.push_back("line " + std::to_string(line) + std::string(34, ' '));
        }
    }
    const std::string colourTerm = GetParam().colours == Colours::TrueColour ? "COLORTERM=truecolor " : "";
    auto fileview = std::make_unique<X11Terminal>(*server_, GetParam().emulator,
                                                  "env -C " + server_->Directory() + " " + colourTerm + FILEVIEW);
    ASSERT_TRUE(fileview->Started()) << fileview->Failure();
    // The name prompt's first letter in the blue panel; then the name, and
    // the answer to the question typed ahead, and the first page.
    fileview->WaitFor([](const Screenshot& s) {
        const CellLook look = LookOf(s, 1, 1);
        return look.background == 1 && look.foreground >= 0;
    });
    fileview->Type("pages.txt");
    fileview->Keys({"Return", "t"});
    WaitForLook(*fileview, 47, 1, Look("-", TextColours));
    fileview->Keys({"Return"});
    const Screenshot shot = WaitForLook(*fileview, 47, 1, Look(" ", TextColours));
    const Screenshot reference = Reference(secondPage);
    for (int row = 1; row <= 19; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        ExpectRow(shot, row, 40, {{secondPage[static_cast<size_t>(row - 1)], TextColours}}, reference, row);
    }
    fileview->Keys({"Return"});
    EXPECT_EQ(fileview->WaitExit(), 0);
}

TEST_P(RealTerminalColours, StartScreenBarsAndFrameInPcColours) {
    const std::unique_ptr<X11Terminal> zorvik = StartZorvik();
    const Screenshot shot = WaitForStartScreen(*zorvik);
    ASSERT_EQ(shot.width, 720);  // 80 x 25 cells of 9 x 15 pixels
    ASSERT_EQ(shot.height, 375);
    const Screenshot reference = Reference(StartScreenLines(StartScreen, [](const std::string& text) { return text; }));
    ExpectStartScreen(shot, StartScreen, reference);
    zorvik->Keys({"Return"});  // F10 ends only the window stage
    WaitForWindow3(*zorvik);
    EndWithF10(*zorvik);
}

// Each F9 redraws window 3's frame in the next style; the third brings back
// the very screen it started from, pixel for pixel.
TEST_P(RealTerminal, F9ThreeTimesStepsWindow3ThroughTheStyles) {
    const std::unique_ptr<X11Terminal> zorvik = StartZorvik();
    const Screenshot start = WaitForWindowStage(*zorvik);
    std::vector<std::string> lines;
    for (const Window3Style* style : {&Single, &Double, &Blank}) {
        lines.push_back(TextOf(style->top));
        lines.push_back(TextOf(style->bottom));
        lines.push_back(style->side);
    }
    const Screenshot reference = Reference(lines);
    int referenceRow = 1;
    for (const Window3Style* style : {&Single, &Double, &Blank}) {
        SCOPED_TRACE(style->name);
        const std::string corner = Glyphs(TextOf(style->top))[0];
        const Screenshot shot = style == &Single ? start : WaitForLook(*zorvik, 27, 18, Look(corner, 0x2F));
        EXPECT_EQ(style == &Single, shot == start);
        ExpectRow(shot, 18, 27, style->top, reference, referenceRow);
        ExpectRow(shot, 23, 27, style->bottom, reference, referenceRow + 1);
        for (int row = 19; row <= 22; ++row) {
            ExpectRow(shot, row, 27, {{style->side, 0x2F}}, reference, referenceRow + 2);
            ExpectRow(shot, row, 51, {{style->side, 0x2F}}, reference, referenceRow + 2);
        }
        referenceRow += 3;
        zorvik->Keys({"F9"});
    }
    const Screenshot back = zorvik->WaitFor([&](const Screenshot& s) { return s == start; });
    EXPECT_TRUE(back == start) << Differences(back, start);
    EndWithF10(*zorvik);
}

// xdotool types each letter as the keyboard would, so the terminal sends its
// UTF-8; the console turns it into code page 775 and shows it in window 3.
TEST_P(RealTerminal, LithuanianLettersTypedShowInWindow3) {
    const std::unique_ptr<X11Terminal> zorvik = StartZorvik();
    WaitForWindowStage(*zorvik);
    const std::string letters = "ąčęėįšųūžĄŽ";
    zorvik->Type(letters);
    const Screenshot shot = WaitForLook(*zorvik, 44, 22, Look("Ž", 0x07));
    const std::vector<Row> text = Window3Text(letters);
    std::vector<std::string> lines;
    for (const Row& row : text) lines.push_back(TextOf(row));
    const Screenshot reference = Reference(lines);
    for (int row = 0; row < 4; ++row) ExpectRow(shot, 19 + row, 28, text[row], reference, row + 1);
    EndWithF10(*zorvik);
}

// Alt with a key is a key of its own, with no character, which zorvik
// ignores: xterm sends ESC [ 2 0 ; 3 ~ for Alt-F9, urxvt ESC ESC [ 2 0 ~;
// for Alt-x both send ESC x, xterm because its Alt mode is set while zorvik
// runs (without it, stock xterm sends "ø", which would be typed). After them
// F9 three times must bring back the very same screen: an Alt-F9 taken for
// F9 would leave the frame one style on, an Esc taken from the sequence
// would write "←", a letter would show in window 3, and Alt-F10 taken for
// F10 would end the program.
TEST_P(RealTerminal, AltWithAKeyIsIgnored) {
    const std::unique_ptr<X11Terminal> zorvik = StartZorvik();
    const Screenshot start = WaitForWindowStage(*zorvik);
    zorvik->Keys({"alt+F9", "alt+F10", "alt+Up", "alt+Left", "alt+Home", "alt+Next", "alt+Delete", "alt+F1", "alt+x",
                  "alt+a", "alt+z"});
    zorvik->Keys({"F9"});
    WaitForLook(*zorvik, 27, 18, Look("╔", 0x2F));
    zorvik->Keys({"F9", "F9"});
    const Screenshot back = zorvik->WaitFor([&](const Screenshot& s) { return s == start; });
    EXPECT_TRUE(back == start) << Differences(back, start);
    EXPECT_FALSE(zorvik->Exited());
    EndWithF10(*zorvik);
}

// F10 ends the program with status 0, the screen stays, and the terminal's
// settings are what they were before it started.
TEST_P(RealTerminal, F10EndsAndGivesTheTerminalBack) {
    const std::unique_ptr<X11Terminal> zorvik = StartZorvik();
    const Screenshot before = WaitForWindowStage(*zorvik);
    EndWithF10(*zorvik);
    const Screenshot after = Settled(*zorvik);
    for (int row = 1; row <= TerminalRows; ++row) {
        for (int column = 1; column <= TerminalColumns; ++column) {
            if (row == 22 && column == 34) continue;  // the cursor's cell: the terminal draws it as it likes
            EXPECT_TRUE(GlyphOf(after, column, row) == GlyphOf(before, column, row) &&
                        LookOf(after, column, row) == LookOf(before, column, row))
                << "cell " << column << "," << row << " changed";
        }
    }
}

// ---- the modes taken while zorvik runs and restored ----------------------------

// The answers of tools/mode_query as bytes; its line holds them in hex.
std::string Answers(const std::string& hexLine) {
    std::string bytes;
    for (size_t at = 0; at + 1 < hexLine.size(); at += 3) {
        bytes += static_cast<char>(std::stoi(hexLine.substr(at, 2), nullptr, 16));
    }
    return bytes;
}

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// While zorvik runs the cursor is light grey: on window 3's black cells it
// shows. After F10 the terminal has its own back: xterm tells its Alt mode
// (as the shell set it before: reset, or set) and its cursor colour, the
// same as before zorvik; urxvt, which tells neither, draws its own cursor
// again, in its black foreground.
TEST_P(RealTerminal, AltModeAndCursorColourAreRestoredAfterF10) {
    const bool xterm = GetParam().emulator == Emulator::Xterm;
    for (const char* altMode : {"l", "h"}) {
        SCOPED_TRACE(testing::Message() << "the shell's Alt mode: CSI ? 1036 " << altMode);
        const std::string directory = server_->Directory() + "/modes_" + altMode;
        mkdir(directory.c_str(), 0700);
        std::ofstream(directory + "/run.sh")
            << "printf '\\033[?1036" << altMode << "'\n" MODE_QUERY " > " << directory << "/before\n"
            << ZORVIK "\nstatus=$?\n" MODE_QUERY " > " << directory << "/after\nexit $status\n";
        X11Terminal zorvik(*server_, GetParam().emulator, "sh " + directory + "/run.sh");
        ASSERT_TRUE(zorvik.Started()) << zorvik.Failure();
        const Screenshot running = WaitForWindowStage(zorvik);
        EXPECT_EQ(LookOf(running, 34, 22).background, 7) << "the cursor is not light grey";
        EndWithF10(zorvik);
        const Screenshot after = Settled(zorvik);
        const std::string before = Answers(ReadAll(directory + "/before"));
        EXPECT_EQ(Answers(ReadAll(directory + "/after")), before);
        if (xterm) {
            EXPECT_EQ(before, std::string("\x1b[?1036;") + (altMode[0] == 'h' ? "1" : "2") +
                                  "$y\x1b]12;rgb:0000/0000/0000\a");
        } else {
            EXPECT_EQ(before, "\x1b[?1036;0$y") << "urxvt knows no Alt mode and does not tell its cursor colour";
            EXPECT_EQ(LookOf(after, 34, 22), (CellLook{0, -1})) << "urxvt's own cursor is black on black";
        }
    }
}

// ---- a terminal in the C locale ---------------------------------------------

// In the C locale the terminal takes and shows bytes as ASCII (xterm: not as
// UTF-8), and so does zorvik: the Lithuanian letters go as their Latin
// ones, the frames in the DEC line-drawing set, which the terminal must draw
// as the same lines as for those bytes of its own; after the end G0 is
// ASCII again, so that what the shell prints next is letters.
class RealTerminalInTheCLocale : public RealTerminal {};

// A row with its frame glyphs as the DEC line-drawing set's letters, each
// in that set, the rest in ASCII.
std::string LineDrawing(const std::string& row) {
    const std::string frames[][2] = {{"┌", "l"}, {"┐", "k"}, {"└", "m"}, {"┘", "j"}, {"─", "q"}, {"│", "x"}};
    std::string bytes;
    for (const std::string& glyph : Glyphs(row)) {
        std::string drawn = glyph;
        for (const auto& [frame, letter] : frames) {
            if (glyph == frame) drawn = "\x1b(0" + letter + "\x1b(B";
        }
        bytes += drawn;
    }
    return bytes;
}

TEST_P(RealTerminalInTheCLocale, StartScreenInAsciiAndLineDrawingThenG0Restored) {
    X11Terminal zorvik(*server_, GetParam().emulator, "sh -c '" ZORVIK "; status=$?; printf lqkx; exit $status'", 0,
                       "C");
    ASSERT_TRUE(zorvik.Started()) << zorvik.Failure();
    const Screenshot shot = WaitForStartScreen(zorvik);
    StartRows ascii = StartScreen;
    ascii.keys[2].text = "Remelio tipo keitimas";
    ascii.prompt[1].text = "Paspauskite klavisa Enter !" + Repeat(" ", 51);
    std::vector<std::string> lines = StartScreenLines(ascii, LineDrawing);
    lines.push_back("lqkx");
    const Screenshot reference = Reference(lines, "C");
    ExpectStartScreen(shot, ascii, reference);
    zorvik.Keys({"Return"});
    WaitForWindow3(zorvik);
    EndWithF10(zorvik);
    const Screenshot after = Settled(zorvik);
    for (int n = 0; n < 4; ++n) {
        EXPECT_TRUE(GlyphOf(after, 34 + n, 22) == GlyphOf(reference, 1 + n, 7))
            << "cell " << 34 + n << ",22: not the letter printed after the end";
    }
}

INSTANTIATE_TEST_SUITE_P(Emulators, RealTerminalInTheCLocale,
                         testing::Values(Case{Emulator::Xterm, Colours::Sixteen},
                                         Case{Emulator::Urxvt, Colours::Sixteen}),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Emulators, RealTerminal,
                         testing::Values(Case{Emulator::Xterm, Colours::TrueColour},
                                         Case{Emulator::Urxvt, Colours::TrueColour}),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Emulators, RealTerminalColours,
                         testing::Values(Case{Emulator::Xterm, Colours::TrueColour},
                                         Case{Emulator::Xterm, Colours::Sixteen},
                                         Case{Emulator::Urxvt, Colours::TrueColour},
                                         Case{Emulator::Urxvt, Colours::Sixteen}),
                         CaseName);

}  // namespace
