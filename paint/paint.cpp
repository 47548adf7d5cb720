// Screen painting: cells written straight into ScreenBuffer at positions
// relative to the console's window.
//
// The walks follow the PC's arithmetic on purpose: x and y are 8-bit and
// wrap, the window's width W and height H are 16-bit values worked out from
// the 8-bit corners, W is compared unsigned and H signed. Two guards keep
// that arithmetic inside the screen whatever the corners hold:
//   - a window without columns (W = 0, what DrawFrame leaves in a window two
//     columns wide) takes no cells; the row wrap would otherwise never end;
//   - a cell is written only when it lies inside the window's corners and on
//     the screen, so corners that EraseFrame moved off the screen, or that a
//     caller crossed, never address anything outside the 80 x 25 cells.
#include "paint.h"

#include <cstddef>

#include "console.h"
#include "screen_buffer.h"

namespace {

// The window's size as the walks compare it.
struct WindowSize {
    uint16_t width;  // W, compared unsigned
    int16_t height;  // H, compared signed
};

WindowSize CurrentWindowSize() {
    const int width = WindowBottomRight.column - WindowTopLeft.column + 1;
    const int height = WindowBottomRight.row - WindowTopLeft.row + 1;
    return WindowSize{static_cast<uint16_t>(width), static_cast<int16_t>(height)};
}

// The cell at window-relative (x, y); nullptr unless it lies inside the
// window's corners and on the screen.
Cell* WindowCell(uint8_t x, uint8_t y) {
    const int column = WindowTopLeft.column + x - 1;
    const int row = WindowTopLeft.row + y - 1;
    if (x < 1 || y < 1 || column > WindowBottomRight.column || row > WindowBottomRight.row) return nullptr;
    return ScreenCell(column, row);
}

enum class Store : uint8_t {
    CharacterAndAttribute,  // PutCells
    AttributeOnly,          // PaintAttributes
};

// The walk PutCells and PaintAttributes share: past the right edge on to the
// next row, stopping below the bottom edge.
void WalkCells(uint8_t x, uint8_t y, int16_t count, uint8_t ch, uint8_t attr, Store store) {
    const WindowSize size = CurrentWindowSize();
    if (size.width == 0) return;
    while (count > 0) {
        while (x > size.width) {
            y = static_cast<uint8_t>(y + 1);
            x = static_cast<uint8_t>(x - size.width);
        }
        if (y > size.height) return;
        if (Cell* cell = WindowCell(x, y)) {
            if (store == Store::CharacterAndAttribute) cell->character = ch;
            cell->attribute = attr;
        }
        x = static_cast<uint8_t>(x + 1);
        --count;
    }
}

// Frame character n (1 to 6); a blank where the frame string is too short.
uint8_t FrameChar(const FrameString& frame, uint8_t n) { return n <= frame.length ? frame.chars[n - 1] : 0x20; }

// One horizontal edge on row y: its two corners and W - 2 edge characters.
void DrawEdge(uint8_t y, uint16_t width, uint8_t left, uint8_t middle, uint8_t right, uint8_t attr) {
    PutCells(1, y, 1, left, attr);
    PutCells(2, y, static_cast<int16_t>(width - 2), middle, attr);
    PutCells(static_cast<uint8_t>(width), y, 1, right, attr);
}

// Cuts the title to W - 2 characters and centres it in the top edge; both
// the cut and the halving work on unsigned 16-bit values.
void DrawTitle(Text<TitleCapacity>& title, uint16_t width, uint8_t attr) {
    const auto room = static_cast<uint16_t>(width - 2);
    if (title.length > room) title.length = static_cast<uint8_t>(room);
    const auto column = static_cast<uint16_t>(static_cast<uint16_t>(width - title.length) / 2 + 1);
    WriteAt(static_cast<uint8_t>(column), 1, title.View(), attr);
}

// Rows 2 to H - 1 get a side character at each end. The bound is compared
// unsigned, so H of 1 or 2 gives no rows. With crossed rows (H < 1) the bound
// would be near 65535 though none of those rows lies in the window: skipped.
void DrawSides(WindowSize size, uint8_t side, uint8_t attr) {
    if (size.height < 1) return;
    const auto last = static_cast<uint16_t>(size.height - 1);
    for (unsigned row = 2; row <= last; ++row) {
        PutCells(1, static_cast<uint8_t>(row), 1, side, attr);
        PutCells(static_cast<uint8_t>(size.width), static_cast<uint8_t>(row), 1, side, attr);
    }
}

// Moves every side of the window inwards by `step` cells (outwards when
// negative), straight on the corners in 8-bit arithmetic.
void MoveWindowSides(int step) {
    WindowTopLeft.column = static_cast<uint8_t>(WindowTopLeft.column + step);
    WindowTopLeft.row = static_cast<uint8_t>(WindowTopLeft.row + step);
    WindowBottomRight.column = static_cast<uint8_t>(WindowBottomRight.column - step);
    WindowBottomRight.row = static_cast<uint8_t>(WindowBottomRight.row - step);
}

constexpr uint8_t BlankFrame[6] = {0x20, 0x20, 0x20, 0x20, 0x20, 0x20};

}  // namespace

void PutCells(uint8_t x, uint8_t y, int16_t count, uint8_t ch, uint8_t attr) {
    WalkCells(x, y, count, ch, attr, Store::CharacterAndAttribute);
}

void PaintAttributes(uint8_t x, uint8_t y, int16_t count, uint8_t attr) {
    WalkCells(x, y, count, 0, attr, Store::AttributeOnly);
}

void WriteAt(uint8_t x, uint8_t y, ByteView text, uint8_t attr) {
    const size_t length = text.length < WriteAtCapacity ? text.length : WriteAtCapacity;
    for (size_t i = 1; i <= length; ++i) {
        const auto column = static_cast<uint16_t>(x + i - 1);
        PutCells(static_cast<uint8_t>(column), y, 1, text.data[i - 1], attr);
    }
}

void DrawFrame(ByteView title, ByteView frame, uint8_t titleAttr, uint8_t frameAttr) {
    Text<TitleCapacity> heading;
    AssignText(heading, title);
    FrameString f;
    AssignText(f, frame);
    const WindowSize size = CurrentWindowSize();
    const auto bottom = static_cast<uint8_t>(size.height);
    DrawEdge(1, size.width, FrameChar(f, 1), FrameChar(f, 2), FrameChar(f, 3), frameAttr);
    DrawTitle(heading, size.width, titleAttr);
    DrawSides(size, FrameChar(f, 4), frameAttr);
    DrawEdge(bottom, size.width, FrameChar(f, 5), FrameChar(f, 2), FrameChar(f, 6), frameAttr);
    MoveWindowSides(1);
    MoveCursor(1, 1);
}

void EraseFrame() {
    MoveWindowSides(-1);
    DrawFrame(ByteView{}, ByteView{BlankFrame, sizeof BlankFrame}, CurrentAttribute, CurrentAttribute);
}
