// The two panels of fileview: fixed rectangles of the screen, each with its
// own background, that become the console window when opened.
#pragma once

#include <cstdint>

// A panel in 1-based screen coordinates, and its background colour 0-7.
struct PanelRecord {
    uint8_t left;
    uint8_t top;
    uint8_t right;
    uint8_t bottom;
    uint8_t background;
};

// The blue panel on the left: the questions, the typed name and the report.
inline constexpr PanelRecord QuestionPanel{1, 1, 37, 20, 1};
// The green panel on the right: the text of the file, page by page.
inline constexpr PanelRecord TextPanel{40, 1, 80, 20, 2};

// Blanks the whole screen on black, keeping the foreground the console
// found; done once, before anything else is shown.
void StartPanels();

// Makes the panel the console window, filled with blanks in its background,
// the cursor at its top-left.
void OpenPanel(const PanelRecord& panel);
