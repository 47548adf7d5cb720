// Makes an SVG picture of a program's real screen: runs the command in an
// 80 x 25 tmux pane, types the given steps, captures the pane (glyphs and
// colours) and draws every cell in the PC's colours, monospace.
//
//   screen_picture OUT.svg COMMAND STEP...
//
// Steps, in order:
//   wait:TEXT   wait (up to 10 s) until TEXT shows somewhere on the screen
//   key:NAME    one tmux key name (Enter, F9, C-c, ...)
//   text:TEXT   TEXT typed as it is
//   sleep:MS    wait MS milliseconds
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "pc_palette.h"
#include "tmux_pane.h"

namespace {

constexpr int CellWidth = 10;
constexpr int CellHeight = 20;
constexpr int FontSize = 16;

// A PC colour as SVG writes it: "#RRGGBB".
std::string Colour(int colour) {
    const PcColour& rgb = PcPalette[colour];
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.red, rgb.green, rgb.blue);
    return text;
}

// Box-drawing glyphs are drawn as lines, so that frames join up whatever the
// font: which arms each one has, and whether its lines are double.
struct BoxGlyph {
    const char* glyph;
    bool left, right, up, down;
    bool twin;
};

constexpr BoxGlyph BoxGlyphs[] = {
    {"─", true, true, false, false, false},  // light horizontal
    {"│", false, false, true, true, false},  // light vertical
    {"┌", false, true, false, true, false},  // light down and right
    {"┐", true, false, false, true, false},  // light down and left
    {"└", false, true, true, false, false},  // light up and right
    {"┘", true, false, true, false, false},  // light up and left
    {"═", true, true, false, false, true},   // double horizontal
    {"║", false, false, true, true, true},   // double vertical
    {"╔", false, true, false, true, true},   // double down and right
    {"╗", true, false, false, true, true},   // double down and left
    {"╚", false, true, true, false, true},   // double up and right
    {"╝", true, false, true, false, true},   // double up and left
};

int Foreground(const CapturedCell& cell) { return cell.foreground < 0 ? 7 : cell.foreground; }
int Background(const CapturedCell& cell) { return cell.background < 0 ? 0 : cell.background; }

std::string Escaped(const std::string& glyph) {
    if (glyph == "&") return "&amp;";
    if (glyph == "<") return "&lt;";
    if (glyph == ">") return "&gt;";
    return glyph;
}

const BoxGlyph* FindBox(const std::string& glyph) {
    for (const BoxGlyph& box : BoxGlyphs) {
        if (glyph == box.glyph) return &box;
    }
    return nullptr;
}

// One arm of a box glyph from the cell's centre to its edge, in direction
// (dx, dy). A double arm is two lines either side of the centre; at a
// corner, whose other arm goes towards `across` (-1 or 1, 0 for none), the
// inner line starts short of the centre and the outer one past it, so that
// the lines meet as the glyph's do.
void DrawArm(std::ostream& svg, double cx, double cy, int dx, int dy, bool twin, int across) {
    const double ex = cx + dx * CellWidth / 2.0;
    const double ey = cy + dy * CellHeight / 2.0;
    if (!twin) {
        svg << "M" << cx << " " << cy << "L" << ex << " " << ey;
        return;
    }
    constexpr double Gap = 2.0;
    for (const int side : {-1, 1}) {
        const double along = across == 0 ? 0 : (side == across ? Gap : -Gap);
        const double ox = dy != 0 ? side * Gap : 0;
        const double oy = dx != 0 ? side * Gap : 0;
        svg << "M" << cx + ox + dx * along << " " << cy + oy + dy * along << "L" << ex + ox << " " << ey + oy;
    }
}

void DrawBox(std::ostream& svg, const BoxGlyph& box, int column, int row, int colour) {
    const double cx = (column - 1) * CellWidth + CellWidth / 2.0;
    const double cy = (row - 1) * CellHeight + CellHeight / 2.0;
    const int vertical = box.up == box.down ? 0 : (box.down ? 1 : -1);
    const int horizontal = box.left == box.right ? 0 : (box.right ? 1 : -1);
    svg << "<path stroke=\"" << Colour(colour) << "\" stroke-width=\"1.2\" fill=\"none\" d=\"";
    if (box.left) DrawArm(svg, cx, cy, -1, 0, box.twin, vertical);
    if (box.right) DrawArm(svg, cx, cy, 1, 0, box.twin, vertical);
    if (box.up) DrawArm(svg, cx, cy, 0, -1, box.twin, horizontal);
    if (box.down) DrawArm(svg, cx, cy, 0, 1, box.twin, horizontal);
    svg << "\"/>\n";
}

// Backgrounds as one rectangle per run of equal colour on a row.
void DrawBackgrounds(std::ostream& svg, const CapturedScreen& screen) {
    for (int row = 1; row <= screen.rows; ++row) {
        for (int column = 1; column <= screen.columns;) {
            const int colour = Background(screen.At(column, row));
            int end = column;
            while (end < screen.columns && Background(screen.At(end + 1, row)) == colour) ++end;
            svg << "<rect x=\"" << (column - 1) * CellWidth << "\" y=\"" << (row - 1) * CellHeight << "\" width=\""
                << (end - column + 1) * CellWidth << "\" height=\"" << CellHeight << "\" fill=\"" << Colour(colour)
                << "\"/>\n";
            column = end + 1;
        }
    }
}

// Glyphs, each one placed in its own cell (not as runs of text, whose
// advance would follow the font rather than the cells), grouped by colour.
void DrawGlyphs(std::ostream& svg, const CapturedScreen& screen) {
    for (int row = 1; row <= screen.rows; ++row) {
        const int baseline = (row - 1) * CellHeight + CellHeight * 3 / 4 + 1;
        int groupColour = -1;
        for (int column = 1; column <= screen.columns; ++column) {
            const CapturedCell& cell = screen.At(column, row);
            if (cell.glyph == " " || cell.glyph.empty()) continue;
            const int colour = Foreground(cell);
            if (const BoxGlyph* box = FindBox(cell.glyph)) {
                DrawBox(svg, *box, column, row, colour);
                continue;
            }
            if (colour != groupColour) {
                svg << (groupColour < 0 ? "" : "</g>\n") << "<g fill=\"" << Colour(colour) << "\">";
                groupColour = colour;
            }
            svg << "<text x=\"" << (column - 1) * CellWidth + 0.5 << "\" y=\"" << baseline << "\">"
                << Escaped(cell.glyph) << "</text>";
        }
        if (groupColour >= 0) svg << "</g>\n";
    }
}

void WriteSvg(std::ostream& svg, const CapturedScreen& screen) {
    const int width = screen.columns * CellWidth;
    const int height = screen.rows * CellHeight;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, "
        << "monospace\" font-size=\"" << FontSize << "\">\n";
    DrawBackgrounds(svg, screen);
    DrawGlyphs(svg, screen);
    if (screen.cursorVisible) {
        const CapturedCell& under = screen.At(screen.cursorColumn, screen.cursorRow);
        svg << "<rect x=\"" << (screen.cursorColumn - 1) * CellWidth << "\" y=\"" << screen.cursorRow * CellHeight - 3
            << "\" width=\"" << CellWidth << "\" height=\"2\" fill=\"" << Colour(Foreground(under)) << "\"/>\n";
    }
    svg << "</svg>\n";
}

bool ShowsText(const CapturedScreen& screen, const std::string& text) {
    for (int row = 1; row <= screen.rows; ++row) {
        if (screen.Text(row).find(text) != std::string::npos) return true;
    }
    return false;
}

// Runs one step; false (and a message) when it cannot.
bool RunStep(TmuxPane& pane, const std::string& step) {
    const size_t colon = step.find(':');
    const std::string kind = step.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : step.substr(colon + 1);
    if (kind == "wait") {
        const CapturedScreen screen = pane.WaitFor([&](const CapturedScreen& s) { return ShowsText(s, value); });
        if (ShowsText(screen, value)) return true;
        std::cerr << "screen_picture: \"" << value << "\" never showed:\n" << screen.Dump();
        return false;
    }
    if (kind == "key") {
        pane.Keys({value});
    } else if (kind == "text") {
        pane.Literal(value);
    } else if (kind == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value.c_str())));
    } else {
        std::cerr << "screen_picture: unknown step \"" << step << "\"\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: screen_picture OUT.svg COMMAND [wait:TEXT | key:NAME | text:TEXT | sleep:MS]...\n";
        return 2;
    }
    TmuxPane pane(argv[2]);
    for (int n = 3; n < argc; ++n) {
        if (!RunStep(pane, argv[n])) return 1;
    }
    std::ofstream out(argv[1]);
    WriteSvg(out, pane.Capture());
    out.close();
    if (!out) {
        std::cerr << "screen_picture: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
