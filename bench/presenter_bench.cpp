// What the presenter sends to the terminal for the updates the programs make,
// in bytes (the figures that matter on a slow line), in UTF-8 and in other
// character sets, then how long the diff takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include "character_set.h"
#include "codepage775.h"
#include "screen_diff.h"

namespace {

// The screens are drawn in zero-based screen coordinates.
struct Screen {
    // Stored row by row: column c of row r is at r * ScreenColumns + c.
    Cell cells[ScreenCellCount];
};

// Both corners are included, so 0, 0, 79, 24 fills all of an 80 x 25 screen. Nothing is clipped:
// the corners must lie on the screen.
void Fill(Screen& screen, int left, int top, int right, int bottom, Cell cell) {
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) screen.cells[row * ScreenColumns + column] = cell;
    }
}

// One byte fills one cell, so the text must already be in the single-byte code page, as Cp775Text
// gives it. It is cut at the screen's right edge, not at a window's; the row is not checked.
void Write(Screen& screen, int column, int row, ByteView text, uint8_t attribute) {
    for (size_t n = 0; n < text.length && column + static_cast<int>(n) < ScreenColumns; ++n) {
        screen.cells[row * ScreenColumns + column + static_cast<int>(n)] = Cell{text.data[n], attribute};
    }
}

// A single-line frame with a title in its top edge.
void Frame(Screen& screen, int left, int top, int right, int bottom, uint8_t attribute, ByteView title) {
    // The edges run the full width and height, corners included; the four corner cells are then
    // put over their ends, so they have to come after.
    Fill(screen, left, top, right, top, Cell{0xC4, attribute});
    Fill(screen, left, bottom, right, bottom, Cell{0xC4, attribute});
    Fill(screen, left, top, left, bottom, Cell{0xB3, attribute});
    Fill(screen, right, top, right, bottom, Cell{0xB3, attribute});
    screen.cells[top * ScreenColumns + left] = Cell{0xDA, attribute};
    screen.cells[top * ScreenColumns + right] = Cell{0xBF, attribute};
    screen.cells[bottom * ScreenColumns + left] = Cell{0xC0, attribute};
    screen.cells[bottom * ScreenColumns + right] = Cell{0xD9, attribute};
    // Centres the title over the edge, in its own colours. With left 7, right 36 and three
    // characters, (7 + 36 + 1 - 3) / 2 = 20: columns 20-22, with 13 cells of frame before and 14
    // after.
    Write(screen, (left + right + 1 - static_cast<int>(title.length)) / 2, top, title, 0x5F);
}

// The window demo as the user first types into it: bars, three framed
// windows, Lithuanian text; mostly blank.
void DemoScreen(Screen& screen) {
    // Blanks all 80 x 25 cells first; everything below is laid over this, later calls covering
    // earlier ones.
    Fill(screen, 0, 0, 79, 24, Cell{0x20, 0x07});
    Fill(screen, 0, 0, 79, 0, Cell{0x5F, 0x70});
    Write(screen, 34, 0, Cp775Text(" ZORVIK ").View(), 0x74);
    Fill(screen, 0, 24, 79, 24, Cell{0x20, 0x70});
    Write(screen, 2, 24, Cp775Text("F9-                         F10-").View(), 0x74);
    // Lies in the gap between the two key names written just before, whose blanks would wipe it
    // out if the order were changed.
    Write(screen, 7, 24, Cp775Text("Rėmelio tipo keitimas").View(), 0x70);
    Write(screen, 35, 24, Cp775Text("Pabaiga").View(), 0x70);
    Write(screen, 1, 2, Cp775Text("Apatinė ekrano eilutė aprašo programos valdymo klavišus").View(), 0x07);
    Frame(screen, 7, 4, 36, 15, 0x1F, Cp775Text(" 1 ").View());
    Frame(screen, 39, 4, 68, 15, 0x1F, Cp775Text(" 2 ").View());
    Frame(screen, 26, 17, 50, 22, 0x2F, Cp775Text(" 3 ").View());
    Write(screen, 8, 5, Cp775Text("Pasyvus langas").View(), 0x07);
    Write(screen, 40, 5, Cp775Text("Pasyvus langas").View(), 0x07);
    // Frame 3 leaves columns 27-49 and rows 18-21 inside, so the text is broken by hand every 23
    // characters, in mid-word if need be. The last piece takes columns 27-32, which puts the
    // cursor at column 33 of row 21, where the first paint expects it.
    Write(screen, 27, 18, Cp775Text("Aktyvus langas. Rinkite").View(), 0x07);
    Write(screen, 27, 19, Cp775Text(" tekstą šiame lange arb").View(), 0x07);
    Write(screen, 27, 20, Cp775Text("a spauskite valdymo kla").View(), 0x07);
    Write(screen, 27, 21, Cp775Text("višus ").View(), 0x07);
    // Recolours the first 16 cells of the row and keeps their characters. It must follow the Write
    // of that row, which sets 0x07 throughout.
    for (int column = 27; column < 27 + 16; ++column) screen.cells[18 * ScreenColumns + column].attribute = 0x1F;
}

// Every cell a random byte in random colours: the dearest ordinary screen.
void ColourfulScreen(Screen& screen) {
    // The fixed seed, with plain remainders instead of a library distribution, gives the same
    // screen and so comparable byte counts on every run.
    std::mt19937 random(775);
    for (Cell& cell : screen.cells) {
        cell = Cell{static_cast<uint8_t>(random() % 256), static_cast<uint8_t>(random() % 256)};
    }
}

// Window 3's interior scrolled up one row, the new row blank.
void ScrollWindow(Screen& screen) {
    // Goes from the top down, so that each row is copied before it is overwritten; upwards, row 21
    // would be repeated in all four. The frame around the interior stays as it is.
    for (int row = 18; row < 21; ++row) {
        for (int column = 27; column <= 49; ++column) {
            screen.cells[row * ScreenColumns + column] = screen.cells[(row + 1) * ScreenColumns + column];
        }
    }
    Fill(screen, 27, 21, 49, 21, Cell{0x20, 0x07});
}

// The view is carried from one Present to the next, so the cost of an update depends on what was
// presented before it. ForgetView makes the next one a full paint.
struct Presenter {
    TerminalView view;
    OutputBuffer out;
};

// Renders into memory and returns the size of this update alone, the buffer being emptied first;
// nothing reaches a real terminal. Column and row are where the cursor is to end up.
size_t Present(Presenter& presenter, const Screen& screen, int column, int row, ColourMode mode,
               const GlyphTable& glyphs = Utf8CharacterSet.glyphs) {
    presenter.out.length = 0;
    RenderScreen(presenter.view, screen.cells, column, row, mode, presenter.out, glyphs);
    return presenter.out.length;
}

const char* ModeName(ColourMode mode) { return mode == ColourMode::TrueColour ? "TrueColour" : "Standard16"; }

void Report(const char* what, ColourMode mode, size_t bytes) {
    std::printf("%-60s %-10s %7zu bytes\n", what, ModeName(mode), bytes);
}

// The steps form a chain: each figure is the cost of going from the screen the step before left to
// the new one, so moving or removing a step changes the figures after it.
void ReportBytes(ColourMode mode) {
    auto presenter = std::make_unique<Presenter>();
    Screen screen;
    ColourfulScreen(screen);
    ForgetView(presenter->view, 80, 25);
    Report("first paint, random colourful screen", mode, Present(*presenter, screen, 0, 0, mode));

    DemoScreen(screen);
    // Without this the demo screen would be counted as a change from the colourful one, not as a
    // first paint.
    ForgetView(presenter->view, 80, 25);
    Report("first paint, window demo screen", mode, Present(*presenter, screen, 33, 21, mode));
    Report("no change", mode, Present(*presenter, screen, 33, 21, mode));

    // The paint ended in the key bar's colours, so the first typed character
    // sets the colours; the ones after it find everything in place.
    screen.cells[21 * ScreenColumns + 33] = Cell{'a', 0x07};
    // The cursor goes to column 34, just past the new letter, as it does when a user types.
    Report("typed 'a' after the paint, colours to set", mode, Present(*presenter, screen, 34, 21, mode));
    screen.cells[21 * ScreenColumns + 34] = Cell{'b', 0x07};
    Report("typed 'b', colour and position in place", mode, Present(*presenter, screen, 35, 21, mode));
    // One byte in the code page but two in UTF-8, unlike the plain letters before it.
    screen.cells[21 * ScreenColumns + 35] = Cell{0xD8, 0x07};
    Report("typed z-caron (D8h), colour and position in place", mode, Present(*presenter, screen, 36, 21, mode));

    // Fills all 23 columns of the window's last row, the three typed letters included, so that the
    // scroll moves a full line of text.
    Write(screen, 27, 21, Cp775Text("višus ir rašykite tolia").View(), 0x07);
    // The size is dropped on purpose: this brings the view up to date, so that the next figure
    // holds the scroll alone.
    Present(*presenter, screen, 27, 21, mode);
    ScrollWindow(screen);
    // The label counts from 1, the code from 0: columns 28-50 here are 27-49 in ScrollWindow.
    Report("window 3 scrolled (23 x 4, columns 28-50, rows 19-22)", mode, Present(*presenter, screen, 27, 21, mode));

    const int sizes[][2] = {{80, 25}, {132, 50}, {60, 20}};
    for (const auto& size : sizes) {
        char what[64];
        std::snprintf(what, sizeof what, "repaint after a resize to %dx%d", size[0], size[1]);
        // Forgotten anew for each size, or the second and third would not count as whole repaints.
        // The screen drawn stays the same; the sizes given are larger and smaller than its 80 x
        // 25.
        ForgetView(presenter->view, size[0], size[1]);
        Report(what, mode, Present(*presenter, screen, 27, 21, mode));
    }
}

// The window demo in other character sets against UTF-8: frames in the
// line-drawing set cost the switches of G0; letters take one byte, not two.
// And what building a set's tables costs at start.
void ReportCharacterSets() {
    std::printf("\nBytes in other character sets, 16 colours\n");
    for (const char* codeset : {"UTF-8", "ISO-8859-13", "ISO-8859-1", "ANSI_X3.4-1968"}) {
        auto set = std::make_unique<CharacterSet>();
        const auto start = std::chrono::steady_clock::now();
        // The set is allocated before the clock starts, so the time is that of building alone,
        // from a single call.
        BuildCharacterSet(*set, codeset);
        const double building = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        // A new presenter for each set, so that no state left by the previous one affects its
        // bytes.
        auto presenter = std::make_unique<Presenter>();
        Screen screen;
        DemoScreen(screen);
        ForgetView(presenter->view, 80, 25);
        const size_t paint = Present(*presenter, screen, 33, 21, ColourMode::Standard16, set->glyphs);
        Write(screen, 27, 21, Cp775Text("višus ir rašykite tolia").View(), 0x07);
        // Presented but not counted, as in ReportBytes, to keep the new text out of the scroll's
        // figure.
        Present(*presenter, screen, 27, 21, ColourMode::Standard16, set->glyphs);
        ScrollWindow(screen);
        const size_t scroll = Present(*presenter, screen, 27, 21, ColourMode::Standard16, set->glyphs);
        std::printf("%-16s first paint of the window demo %5zu bytes, window 3 scrolled %4zu bytes; tables built in %6.0f us\n",
                    codeset, paint, scroll, building);
    }
}

// The screen is drawn once, outside the timed loop; an iteration is one ForgetView and one full
// render.
void FullRepaint(benchmark::State& state, ColourMode mode, void (*draw)(Screen&)) {
    auto presenter = std::make_unique<Presenter>();
    Screen screen;
    draw(screen);
    size_t bytes = 0;
    for (auto _ : state) {
        // Without this, every iteration after the first would time an unchanged screen.
        ForgetView(presenter->view, 80, 25);
        bytes += Present(*presenter, screen, 0, 0, mode);
        benchmark::DoNotOptimize(presenter->out.bytes);
    }
    // The sum over all iterations, so the rate reported is bytes of terminal output produced per
    // second.
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void TypedCharacter(benchmark::State& state) {
    auto presenter = std::make_unique<Presenter>();
    Screen screen;
    DemoScreen(screen);
    ForgetView(presenter->view, 80, 25);
    // The first paint is made before timing starts, leaving one changed cell for each iteration.
    Present(*presenter, screen, 33, 21, ColourMode::Standard16);
    uint8_t character = 'a';
    for (auto _ : state) {
        // Steps through the alphabet and from 'z' back to 'a', so the letter always differs from
        // the one shown; a repeated letter would leave nothing to send.
        character = character == 'z' ? 'a' : static_cast<uint8_t>(character + 1);
        screen.cells[21 * ScreenColumns + 33].character = character;
        Present(*presenter, screen, 33, 21, ColourMode::Standard16);
        benchmark::DoNotOptimize(presenter->out.bytes);
    }
}

// Each line registers FullRepaint under its own name with the mode and drawing function bound;
// they run when main calls RunSpecifiedBenchmarks.
BENCHMARK_CAPTURE(FullRepaint, demo_standard16, ColourMode::Standard16, DemoScreen);
BENCHMARK_CAPTURE(FullRepaint, demo_truecolour, ColourMode::TrueColour, DemoScreen);
BENCHMARK_CAPTURE(FullRepaint, colourful_standard16, ColourMode::Standard16, ColourfulScreen);
BENCHMARK_CAPTURE(FullRepaint, colourful_truecolour, ColourMode::TrueColour, ColourfulScreen);
BENCHMARK(TypedCharacter);

}  // namespace

int main(int argc, char** argv) {
    std::printf("Bytes sent to the terminal\n");
    ReportBytes(ColourMode::Standard16);
    ReportBytes(ColourMode::TrueColour);
    ReportCharacterSets();
    // Pushes the byte tables out before the benchmark library starts printing its own results.
    std::fflush(stdout);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
