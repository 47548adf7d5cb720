// zorvik, the framed-window demonstration: its start-up screen and its
// window stage with the key loop.
#pragma once

#include <cstdint>

#include "paint.h"

// Index into FrameStyles of the style frames are drawn in; F9 advances it.
extern uint8_t FrameStyle;

// Bars on rows 1 and 25 and the outer frame around rows 2 to 24; leaves the
// window at the frame's interior with the cursor at its (1, 1).
void DrawScreen();

// The start-up stage: the screen, the prompt, the wait for Enter, the frame
// erased again and the note about the key bar.
void ShowStartScreen();

// One of the numbered windows: its frame's outer rectangle in 1-based screen
// coordinates, the cursor saved relative to its interior, the frame colour.
struct WindowRecord {
    uint8_t Left;
    uint8_t Top;
    uint8_t Right;
    uint8_t Bottom;
    uint8_t SavedX;
    uint8_t SavedY;
    uint8_t FrameAttr;
};

// Windows 1 to 3 at indexes 0 to 2.
extern WindowRecord Windows[3];
extern uint8_t CurrentWindow;  // the window the passive loop activated last
extern uint8_t LastKey;        // the code GetKey returned last in the key loop
extern bool Finished;          // set by F10

// Frames window n (1 to 3) with its title " n " and makes its interior the
// console window, the cursor where it was saved. The interior is left as is.
void ActivateWindow(uint8_t n, const FrameString& frame);
// Keeps the cursor of window n's interior in its record.
void SaveCursor(uint8_t n);
// Opens windows 1 to 3 in turn and labels each "Pasyvus langas".
void ShowPassiveWindows(const FrameString& frame);
// Reads the scan code of a key without a character: F9 redraws window n in
// the next frame style, F10 sets `finished`, anything else is ignored.
void HandleFunctionKey(uint8_t n, bool& finished);

// The window stage: the three windows, the active window's text, and the
// key loop until F10.
void RunWindowStage();
