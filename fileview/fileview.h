// The fileview program's own steps, above the console and the text-file
// reader.
#pragma once

#include <cstdint>

#include "text_file.h"

// The main sequence: asks for a file name in the question panel, counts the
// file's lines and its longest line, reports both, and on a yes shows the
// text in the text panel. Ends with the whole screen cleared in the
// attribute it began with; ending the program is the caller's.
void RunFileview();

// Reopens `file` and writes it into the current window `pageLines` lines at
// a time, waiting for Enter after each page, then closes it.
void ShowPages(int16_t pageLines, TextFile& file);
