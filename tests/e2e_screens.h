// What the end-to-end tests look for on a captured screen, in one place:
// texts counted in characters, screens and areas compared, keys given as
// tmux names or literal text, readable case names, the fixed texts and
// panels of the two programs, and zorvik's whole screens cell for cell.
#pragma once

#include <gtest/gtest.h>

#include <ios>
#include <string>
#include <vector>

#include "tmux_pane.h"

// ---- texts ------------------------------------------------------------------

// `text` `times` times over.
inline std::string Repeat(const std::string& text, int times) {
    std::string repeated;
    for (int n = 0; n < times; ++n) repeated += text;
    return repeated;
}

// The characters of a UTF-8 text, each as its bytes.
inline std::vector<std::string> Utf8Characters(const std::string& text) {
    std::vector<std::string> characters;
    for (const char byte : text) {
        if ((static_cast<unsigned char>(byte) & 0xC0) == 0x80 && !characters.empty()) {
            characters.back() += byte;
        } else {
            characters.emplace_back(1, byte);
        }
    }
    return characters;
}

// A text padded with blanks to `width` characters.
inline std::string Padded(const std::string& text, int width) {
    return text + std::string(static_cast<size_t>(width) - Utf8Characters(text).size(), ' ');
}

// A text in rows of `width` characters, as the console wraps it; one empty
// row for an empty text.
inline std::vector<std::string> Wrapped(const std::string& text, int width) {
    std::vector<std::string> rows;
    const std::vector<std::string> characters = Utf8Characters(text);
    for (size_t i = 0; i < characters.size(); ++i) {
        if (i % static_cast<size_t>(width) == 0) rows.emplace_back();
        rows.back() += characters[i];
    }
    return rows.empty() ? std::vector<std::string>{""} : rows;
}

// ---- screens ----------------------------------------------------------------

inline bool CursorAt(const CapturedScreen& screen, int column, int row) {
    return screen.cursorColumn == column && screen.cursorRow == row;
}

// Whether the top-left `columns` x `rows` cells of two screens hold the same
// glyphs in the same attributes.
inline bool SameCells(const CapturedScreen& a, const CapturedScreen& b, int columns, int rows) {
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const CapturedCell& x = a.At(column, row);
            const CapturedCell& y = b.At(column, row);
            if (x.glyph != y.glyph || !x.LooksAs(y.Attribute()) || x.reverse != y.reverse) return false;
        }
    }
    return true;
}

// The same size, the same cells and the cursor in the same place.
inline bool SameScreen(const CapturedScreen& a, const CapturedScreen& b) {
    return a.columns == b.columns && a.rows == b.rows && SameCells(a, b, a.columns, a.rows) &&
           CursorAt(a, b.cursorColumn, b.cursorRow);
}

// A rectangle of the screen (1-based, edges included) and the attribute all
// its cells show.
struct Area {
    int left, top, right, bottom;
    int attribute;
};

// Whether the area shows `rows` from its top row down and blanks below them,
// every cell in the area's attribute.
inline testing::AssertionResult Shows(const CapturedScreen& screen, const Area& area,
                                      const std::vector<std::string>& rows) {
    if (screen.columns != 80 || screen.rows != 25) return testing::AssertionFailure() << "no 80 x 25 screen";
    const int width = area.right - area.left + 1;
    for (int row = area.top; row <= area.bottom; ++row) {
        const size_t index = static_cast<size_t>(row - area.top);
        const std::string expected = Padded(index < rows.size() ? rows[index] : "", width);
        const std::string shown = screen.Text(row, area.left, area.right);
        if (shown != expected) {
            return testing::AssertionFailure() << "row " << row << " shows [" << shown << "], not [" << expected
                                               << "]\n" << screen.Dump();
        }
        if (!screen.AllAttribute(row, area.left, area.right, area.attribute)) {
            return testing::AssertionFailure() << "row " << row << " is not all in attribute " << std::hex
                                               << area.attribute << "\n" << screen.Dump();
        }
    }
    return testing::AssertionSuccess();
}

// ---- terminals smaller than the screen ---------------------------------------

// The notice a terminal smaller than 80 x 25 carries on its last row.
inline std::string SizeNotice(int columns, int rows) {
    return "needs 80 × 25; this terminal is " + std::to_string(columns) + " × " + std::to_string(rows);
}

// Whether the last row carries the notice for the screen's size: in reverse
// video in the terminal's own colours, across the screen's width or the
// terminal's, the text cut to it, and nothing of it past column 80.
inline testing::AssertionResult ShowsSizeNotice(const CapturedScreen& screen) {
    const std::vector<std::string> notice = Utf8Characters(SizeNotice(screen.columns, screen.rows));
    for (int column = 1; column <= screen.columns && column <= 80; ++column) {
        const CapturedCell& cell = screen.At(column, screen.rows);
        const size_t at = static_cast<size_t>(column - 1);
        const std::string expected = at < notice.size() ? notice[at] : " ";
        if (cell.glyph != expected || !cell.reverse || cell.foreground != -1 || cell.background != -1) {
            return testing::AssertionFailure() << "column " << column << " of the last row shows [" << cell.glyph
                                               << "]" << (cell.reverse ? "" : " not reversed") << ", not ["
                                               << expected << "] reversed\n" << screen.Dump();
        }
    }
    for (int column = 81; column <= screen.columns; ++column) {
        if (screen.At(column, screen.rows).reverse) {
            return testing::AssertionFailure() << "the notice reaches column " << column << "\n" << screen.Dump();
        }
    }
    return testing::AssertionSuccess();
}

// ---- keys -------------------------------------------------------------------

// A key for a pane: a tmux key name ("F9", "Enter", "C-c"), or "lit:" and
// text sent as it is.
inline void SendKey(TmuxPane& pane, const std::string& key) {
    if (key.rfind("lit:", 0) == 0) {
        pane.Literal(key.substr(4));
    } else {
        pane.Keys({key});
    }
}

// ---- case names -------------------------------------------------------------

// A parameterised case named by its `title` (see TestName), so that ctest
// lists what each case is.
template <typename Case>
std::string TitleName(const testing::TestParamInfo<Case>& info) {
    return TestName(info.param.title);
}

// ---- the programs' fixed texts and panels ------------------------------------

inline constexpr const char* ZorvikPrompt = "Paspauskite klavišą Enter !";

inline constexpr const char* FileviewPrompt = "Tiriamo failo vardas -";
inline constexpr const char* FileviewHint = "Galite nurodyti \"Zorvik\":";
inline constexpr const char* FileviewQuestion = "Ar žiūrėsite failo tekstą (t/n)? ";

// fileview's panels: blue and green under the foreground 7 the console
// starts with.
inline constexpr Area QuestionPanel{1, 1, 37, 20, 0x17};
inline constexpr Area TextPanel{40, 1, 80, 20, 0x27};

// The question panel's rows once the count is reported after `rows` (the
// prompt, the hint and the name or the typed lines).
inline std::vector<std::string> WithReport(std::vector<std::string> rows, const std::string& lines,
                                           const std::string& longest) {
    rows.insert(rows.end(), {"Faile buvo " + lines + " eilučių.", "Didžiausias eilutės  ilgis yra: " + longest,
                             FileviewQuestion});
    return rows;
}

// fileview's normal end: status 0, the whole screen blank in 07h with the
// cursor shown at (1, 1), the terminal's settings as they were.
inline void ExpectFileviewClearedEnd(const TmuxPane& pane) {
    ASSERT_EQ(pane.WaitExit(), 0) << pane.Capture().Dump();
    const CapturedScreen screen = pane.Capture();
    ASSERT_TRUE(Shows(screen, Area{1, 1, 80, 25, 0x07}, {}));
    EXPECT_TRUE(CursorAt(screen, 1, 1)) << screen.Dump();
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(pane.SettingsBefore(), pane.SettingsAfter());
}

// ---- whole screens ----------------------------------------------------------

// An 80 x 25 screen as a program is meant to show it: every cell's glyph and
// attribute, and the cursor. It starts blank in 07h.
struct PcScreen {
    std::string glyph[25][80];
    int attribute[25][80];
    int cursorColumn = 1;
    int cursorRow = 1;

    PcScreen() {
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                glyph[row][column] = " ";
                attribute[row][column] = 0x07;
            }
        }
    }
    // The characters of `text` from (column, row) rightwards, in `attr`;
    // nothing past column 80.
    void Put(int column, int row, const std::string& text, int attr) {
        for (const std::string& character : Utf8Characters(text)) {
            if (column > 80) return;
            glyph[row - 1][column - 1] = character;
            attribute[row - 1][column - 1] = attr;
            ++column;
        }
    }
};

// A run of cells of one attribute.
struct CellRun {
    std::string text;
    int attribute;
};

// Columns [from, to] of a row as runs of equal attribute.
inline std::vector<CellRun> RunsOf(const PcScreen& screen, int row, int from = 1, int to = 80) {
    std::vector<CellRun> runs;
    for (int column = from; column <= to; ++column) {
        const int attribute = screen.attribute[row - 1][column - 1];
        if (runs.empty() || runs.back().attribute != attribute) runs.push_back({"", attribute});
        runs.back().text += screen.glyph[row - 1][column - 1];
    }
    return runs;
}

// An attribute as the PC writes it ("1Eh"), or "default colours" for -1.
inline std::string AttributeName(int attribute) {
    if (attribute < 0) return "default colours";
    const char* digits = "0123456789ABCDEF";
    return std::string{digits[attribute >> 4 & 0xF], digits[attribute & 0xF], 'h'};
}

// Whether the screen is 80 x 25 and shows `expected` cell for cell, each in
// its glyph and attribute, not reversed, the cursor where it is meant to be.
inline testing::AssertionResult ShowsScreen(const CapturedScreen& screen, const PcScreen& expected) {
    if (screen.columns != 80 || screen.rows != 25) return testing::AssertionFailure() << "no 80 x 25 screen";
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const CapturedCell& cell = screen.At(column, row);
            const std::string& glyph = expected.glyph[row - 1][column - 1];
            const int attribute = expected.attribute[row - 1][column - 1];
            if (cell.glyph != glyph || !cell.LooksAs(attribute) || cell.reverse) {
                return testing::AssertionFailure()
                       << "cell " << column << "," << row << " shows [" << cell.glyph << "] in "
                       << AttributeName(cell.Attribute()) << (cell.reverse ? " reversed" : "") << ", not [" << glyph
                       << "] in " << AttributeName(attribute) << "\n" << screen.Dump();
            }
        }
    }
    if (!CursorAt(screen, expected.cursorColumn, expected.cursorRow)) {
        return testing::AssertionFailure() << "the cursor is not at " << expected.cursorColumn << ","
                                           << expected.cursorRow << "\n" << screen.Dump();
    }
    return testing::AssertionSuccess();
}

// ---- zorvik's screens -------------------------------------------------------

// A frame style's six glyphs in the order drawn: top left, top edge, top
// right, side, bottom left, bottom right.
inline constexpr const char* ZorvikSingleFrame = "┌─┐│└┘";
inline constexpr const char* ZorvikDoubleFrame = "╔═╗║╚╝";
inline constexpr const char* ZorvikBlankFrame = "      ";

// A frame on (left, top)-(right, bottom) in `style`, in `attribute`, with
// `title` in 5Fh from `titleColumn` of its top edge when there is one.
inline void PutFrame(PcScreen& screen, int left, int top, int right, int bottom, const std::string& style,
                     int attribute, const std::string& title = "", int titleColumn = 0) {
    const std::vector<std::string> g = Utf8Characters(style);
    const int inner = right - left - 1;
    screen.Put(left, top, g[0] + Repeat(g[1], inner) + g[2], attribute);
    for (int row = top + 1; row < bottom; ++row) {
        screen.Put(left, row, g[3], attribute);
        screen.Put(right, row, g[3], attribute);
    }
    screen.Put(left, bottom, g[4] + Repeat(g[1], inner) + g[5], attribute);
    if (!title.empty()) screen.Put(titleColumn, top, title, 0x5F);
}

// The bars of rows 1 and 25, which stay while zorvik runs.
inline void PutZorvikBars(PcScreen& screen) {
    screen.Put(1, 1, Repeat("_", 80), 0x70);
    screen.Put(35, 1, " ZORVIK ", 0x74);
    screen.Put(1, 25, Repeat(" ", 80), 0x70);
    screen.Put(3, 25, "F9-" + Repeat(" ", 25) + "F10-", 0x74);
    screen.Put(8, 25, "Rėmelio tipo keitimas", 0x70);
    screen.Put(36, 25, "Pabaiga", 0x70);
}

// The start screen: the bars, the single frame round rows 2-24 in 1Eh, the
// prompt inside it, the cursor on the row below.
inline PcScreen ZorvikStartScreen() {
    PcScreen screen;
    PutZorvikBars(screen);
    PutFrame(screen, 1, 2, 80, 24, ZorvikSingleFrame, 0x1E);
    screen.Put(2, 3, ZorvikPrompt, 0x07);
    screen.cursorColumn = 2;
    screen.cursorRow = 4;
    return screen;
}

// The window stage after Enter, with window 3's frame in `window3Style`:
// the note over the prompt, windows 1 and 2 passive, window 3 active with
// its text, its first 16 cells white on blue, the cursor after the text.
inline PcScreen ZorvikWindowStage(const std::string& window3Style = ZorvikSingleFrame) {
    PcScreen screen;
    PutZorvikBars(screen);
    screen.Put(2, 3, "Apatinė ekrano eilutė aprašo programos valdymo klavišus", 0x07);
    PutFrame(screen, 8, 5, 37, 16, ZorvikSingleFrame, 0x1F, " 1 ", 21);
    PutFrame(screen, 40, 5, 69, 16, ZorvikSingleFrame, 0x1F, " 2 ", 53);
    screen.Put(9, 6, "Pasyvus langas", 0x07);
    screen.Put(41, 6, "Pasyvus langas", 0x07);
    PutFrame(screen, 27, 18, 51, 23, window3Style, 0x2F, " 3 ", 38);
    screen.Put(28, 19, "Aktyvus langas. ", 0x1F);
    screen.Put(44, 19, "Rinkite", 0x07);
    screen.Put(28, 20, " tekstą šiame lange arb", 0x07);
    screen.Put(28, 21, "a spauskite valdymo kla", 0x07);
    screen.Put(28, 22, "višus", 0x07);
    screen.cursorColumn = 34;
    screen.cursorRow = 22;
    return screen;
}
