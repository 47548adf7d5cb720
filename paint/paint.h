// Painting straight into the screen cells, relative to the console's current
// window: runs of cells, attributes over existing text, texts, and frames with
// a centred title on the window's outermost ring.
//
// Nothing here keeps state: every call reads WindowTopLeft and
// WindowBottomRight afresh. Nothing goes through the console's output (no
// wrapping rules of its own, no scrolling) and nothing moves the cursor but
// the final MoveCursor(1, 1) of DrawFrame. x and y are 1-based and relative
// to the window; counts are 16-bit signed.
#pragma once

#include <cstdint>

#include "text.h"

// A frame's characters: top-left corner, horizontal edge (top and bottom),
// top-right corner, vertical edge (both sides), bottom-left corner,
// bottom-right corner.
using FrameString = Text<6>;

// A frame's title holds at most this many characters; more are cut off.
inline constexpr uint8_t TitleCapacity = 60;
// WriteAt writes at most this many characters of a text.
inline constexpr uint8_t WriteAtCapacity = 255;

// Writes `count` cells of `ch` in `attr` from (x, y) on. A run that passes
// the window's right edge goes on in column 1 of the next row; it stops at
// the window's bottom edge.
void PutCells(uint8_t x, uint8_t y, int16_t count, uint8_t ch, uint8_t attr);

// As PutCells, but changes only the attribute bytes; characters stay.
void PaintAttributes(uint8_t x, uint8_t y, int16_t count, uint8_t attr);

// Writes the text cell by cell from (x, y) in `attr`, wrapping as PutCells.
void WriteAt(uint8_t x, uint8_t y, ByteView text, uint8_t attr);

// Draws a frame on the window's outermost ring with the title centred in its
// top edge, then makes the frame's interior the window and puts the cursor
// at its (1, 1). The cells inside the frame are not touched. A frame string
// shorter than six characters draws blanks for the ones it lacks.
void DrawFrame(ByteView title, ByteView frame, uint8_t titleAttr, uint8_t frameAttr);

// Overwrites the frame around the current window with blanks in
// CurrentAttribute; the window stays the interior, cursor at (1, 1).
void EraseFrame();
