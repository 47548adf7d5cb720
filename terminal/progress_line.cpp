// The progress line's words, when it is due, and the bytes that draw it and
// change it. It sends, besides the glyphs of its words in the terminal's
// character set (escape_sequences.h names each):
//   HideCursor           when it first shows, unless the cursor is hidden
//   CSI r ; c H          to the first column that changed (CSI r H: column 1)
//   NoticeColours        reverse video, unless the terminal draws in it already
//   SelectLineDrawing /  G0 for a glyph of the name that needs the other set
//   SelectAscii
// and nothing past the screen's width or the terminal's.
#include "progress_line.h"

#include <cstring>

#include "codepage775.h"
#include "escape_sequences.h"
#include "size_notice.h"

namespace {

constexpr auto ReadWords = Cp775Text("read ");
constexpr auto OfWords = Cp775Text(" of ");
constexpr auto PercentOpen = Cp775Text(" (");
constexpr auto PercentClose = Cp775Text("%)");
constexpr auto Separator = Cp775Text(", ");
constexpr auto OneLine = Cp775Text(" line");
constexpr auto ManyLines = Cp775Text(" lines");
constexpr auto WaitingWords = Cp775Text("waiting for a writer to \"");
constexpr auto OpeningWords = Cp775Text("opening \"");
constexpr auto NameEnd = Cp775Text("\"");
constexpr auto CtrlCStops = Cp775Text("; Ctrl-C stops");

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;
constexpr uint64_t GiB = 1024 * MiB;

constexpr auto KiBName = Cp775Text(" KiB");
constexpr auto MiBName = Cp775Text(" MiB");
constexpr auto GiBName = Cp775Text(" GiB");

// What the view's attribute holds while the terminal draws in the line's
// colours: no PC attribute, so that a render takes it for unknown.
constexpr int ProgressColours = 0x100;

// The bound: the cursor hidden, a cursor address on the largest terminal,
// the colours, and a screen's width of glyphs each with a switch of G0, and
// what PutGlyph may copy past the last one.
// CSI 65535 ; 80 H
constexpr size_t MoveBytesMax = SequenceLength(Csi) + 5 + 1 + 2 + 1;
static_assert(TerminalSizeMax <= 99999, "a row number has at most 5 digits");
static_assert(SequenceLength(HideCursor) + MoveBytesMax + SequenceLength(NoticeColours) +
                      ScreenColumns * (SequenceLength(SelectLineDrawing) + GlyphBytesMax) + GlyphBytesMax - 1 <=
                  ProgressBytesMax,
              "one draw fits in ProgressBytesMax");

// The whole per cent of `size` that `done` is, 100 only when it is all.
uint64_t Percent(uint64_t done, uint64_t size) {
    if (done >= size) return 100;
    const uint64_t percent = done <= UINT64_MAX / 100 ? done * 100 / size : done / (size / 100);
    return percent < 99 ? percent : 99;
}

void AppendReading(ProgressText& text, const WorkProgress& work) {
    AppendBytes(text, ReadWords.View());
    AppendBytes(text, FormatSize(work.bytesRead).View());
    if (work.sizeKnown) {
        AppendBytes(text, OfWords.View());
        AppendBytes(text, FormatSize(work.size).View());
        AppendBytes(text, PercentOpen.View());
        AppendDecimal(text, Percent(work.bytesRead, work.size));
        AppendBytes(text, PercentClose.View());
    }
    AppendBytes(text, Separator.View());
    AppendDecimal(text, work.lines);
    AppendBytes(text, work.lines == 1 ? OneLine.View() : ManyLines.View());
}

// The character in `column` of the line: its words, then blanks.
uint8_t CharacterAt(const ProgressText& text, int column) {
    return column < text.length ? text.chars[column] : static_cast<uint8_t>(' ');
}

void Put(uint8_t*& at, const char* sequence) {
    while (*sequence != '\0') *at++ = static_cast<uint8_t>(*sequence++);
}

// The glyph of `character`, G0 switched first where it needs the other set;
// a fixed-size copy, then on by its length.
void PutGlyph(uint8_t*& at, TerminalView& view, const Glyph& glyph) {
    if (glyph.g0 != G0::Either && glyph.g0 != view.g0) {
        Put(at, glyph.g0 == G0::LineDrawing ? SelectLineDrawing : SelectAscii);
        view.g0 = glyph.g0;
    }
    std::memcpy(at, glyph.bytes, sizeof glyph.bytes);
    at += glyph.length;
}

int Width(const TerminalView& view) { return view.columns < ScreenColumns ? view.columns : ScreenColumns; }

}  // namespace

SizeText FormatSize(uint64_t bytes) {
    const uint64_t unit = bytes < MiB ? KiB : bytes < GiB ? MiB : GiB;
    SizeText text;
    AppendDecimal(text, bytes / unit);
    AppendByte(text, '.');
    AppendDecimal(text, bytes % unit * 10 / unit);
    AppendBytes(text, (unit == KiB ? KiBName : unit == MiB ? MiBName : GiBName).View());
    return text;
}

ProgressText MakeProgressText(const WorkProgress& work, int width) {
    ProgressText text;
    switch (work.step) {
        case WorkStep::Reading:
            AppendReading(text, work);
            break;
        case WorkStep::WaitingForWriter:
            AppendBytes(text, WaitingWords.View());
            AppendBytes(text, work.name);
            AppendBytes(text, NameEnd.View());
            break;
        case WorkStep::Opening:
            AppendBytes(text, OpeningWords.View());
            AppendBytes(text, work.name);
            AppendBytes(text, NameEnd.View());
            break;
    }
    AppendBytes(text, CtrlCStops.View());
    const int kept = width < 0 ? 0 : width;
    if (text.length > kept) text.length = static_cast<uint8_t>(kept);
    return text;
}

void MarkLongWork(ProgressLine& line, bool working, int64_t now) {
    if (working && !line.working && !line.shown) line.startedAt = now;
    line.working = working;
}

bool ProgressDue(const ProgressLine& line, int64_t now) {
    if (!line.working || line.work == nullptr) return false;
    if (!line.shown) return now - line.startedAt >= ProgressDelayNs;
    return line.work->step != line.shownStep || now - line.drawnAt >= ProgressPeriodNs;
}

void DrawProgressLine(ProgressLine& line, TerminalView& view, OutputBuffer& out, const GlyphTable& glyphs,
                      bool whole) {
    const int width = Width(view);
    const int row = view.rows - 1;
    if (line.work == nullptr || width <= 0 || row < 0) return;
    if (out.length > OutputCapacity || OutputCapacity - out.length < ProgressBytesMax) return;
    const ProgressText next = MakeProgressText(*line.work, width);
    const bool fresh = whole || !line.shown;
    int first = 0;
    int last = width - 1;
    if (!fresh) {
        while (first < width && CharacterAt(line.text, first) == CharacterAt(next, first)) ++first;
        while (last > first && CharacterAt(line.text, last) == CharacterAt(next, last)) --last;
    }
    line.text = next;
    line.shown = true;
    line.shownStep = line.work->step;
    if (first == width) return;
    uint8_t* at = out.bytes + out.length;
    if (fresh && view.cursorShown != 0) {
        Put(at, HideCursor);
        view.cursorShown = 0;
    }
    if (view.cursorColumn != first || view.cursorRow != row) at += WriteCursorAddress(first, row, at);
    if (view.attribute != ProgressColours) {
        Put(at, NoticeColours);
        view.attribute = ProgressColours;
    }
    for (int column = first; column <= last; ++column) PutGlyph(at, view, glyphs.glyphs[CharacterAt(next, column)]);
    const bool lastColumn = last + 1 >= view.columns;
    view.cursorColumn = lastColumn ? -1 : last + 1;
    view.cursorRow = lastColumn ? -1 : row;
    view.noticeShown = false;
    out.length = static_cast<size_t>(at - out.bytes);
}

void TakeDownProgressLine(ProgressLine& line, TerminalView& view, bool leaving) {
    if (!line.shown) return;
    line.shown = false;
    const int row = view.rows - 1;
    if (row >= 0 && row < ScreenRows) {
        for (int column = 0; column < Width(view); ++column) view.known[row * ScreenColumns + column] = false;
    }
    // Below the screen the render blanks the last row where it takes the
    // size notice down; on a small terminal it draws the notice again.
    view.noticeShown = row >= ScreenRows && (leaving || !TerminalTooSmall(view.columns, view.rows));
}
