// The progress line: once a file has been read for a second, the terminal's last
// row shows what it has done (WorkProgress), in reverse video over the
// screen's row beneath like the size notice, and never in the cells; it
// changes at most four times a second and is taken down before the next
// screen is shown. On a terminal smaller than the screen it takes the size
// notice's row while it shows; the notice comes back with it taken down.
//
// Its words are code page 775, shown through the cells' glyph table as the
// size notice's are. The wording and the bytes are pure functions of the
// record, the terminal's view and the time given (on the monotonic clock,
// in nanoseconds); they read no clock.
#pragma once

#include <cstdint>

#include "cell_grid.h"
#include "character_set.h"
#include "screen_diff.h"
#include "text.h"
#include "work_progress.h"

// How long the work runs before its line shows, and the least time between two
// changes of it, in nanoseconds.
inline constexpr int64_t ProgressDelayNs = 1000 * 1000 * 1000;
inline constexpr int64_t ProgressPeriodNs = 250 * 1000 * 1000;

// "12.3 MiB": a size in KiB below a MiB, in MiB below a GiB, in GiB above,
// with one decimal, cut down (never rounded up, so that a part read never
// reads as the whole).
using SizeText = Text<24>;
SizeText FormatSize(uint64_t bytes);

// The line's words for `work`, cut to `width` columns (at most a screen's):
//   read 12.3 MiB of 40.0 MiB (30%), 1234 lines; Ctrl-C stops
//   read 12.3 MiB, 1234 lines; Ctrl-C stops      (no size: a pipe, a device)
//   waiting for a writer to "name"; Ctrl-C stops
//   opening "name"; Ctrl-C stops
using ProgressText = Text<ScreenColumns>;
ProgressText MakeProgressText(const WorkProgress& work, int width);

// What the presenter keeps of the line.
struct ProgressLine {
    const WorkProgress* work;  // the record the program's file read keeps; null: nothing is shown
    bool working;              // a file is being read
    bool shown;                // the line is on the terminal's last row
    WorkStep shownStep;        // the step its words are of
    ProgressText text;         // its words as shown, cut to its width
    int64_t startedAt;         // when the file read began
    int64_t drawnAt;           // when the line last changed
};

// A file read begins or ends at `now`. Work that begins while the line is
// still up (the next line of a page, the count after a slow open) goes on
// showing it without another second's wait.
void MarkLongWork(ProgressLine& line, bool working, int64_t now);

// Whether the line is to be drawn or changed at `now`: the work has run a
// second, and the line last changed a quarter of a second ago or its step
// has changed since.
bool ProgressDue(const ProgressLine& line, int64_t now);

// The most DrawProgressLine appends.
inline constexpr size_t ProgressBytesMax = 512;

// Appends the bytes that bring the terminal's last row to the line for the
// work as it stands: the first time (or `whole`, after the row may have
// been drawn over) the whole row across the screen's width or the
// terminal's, the cursor hidden; after that only the columns whose
// character changed. Nothing when `out` has less than ProgressBytesMax free.
void DrawProgressLine(ProgressLine& line, TerminalView& view, OutputBuffer& out, const GlyphTable& glyphs,
                      bool whole);

// Takes the line down in `view`, so that the next render paints its row
// from what belongs there: the screen's cells, the size notice, or blanks
// below the screen (`leaving`: the picture a program leaves, without the
// size notice). Nothing when the line is not shown.
void TakeDownProgressLine(ProgressLine& line, TerminalView& view, bool leaving);
