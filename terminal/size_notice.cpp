// The size notice's text, in one place.
#include "size_notice.h"

#include "cell_grid.h"
#include "codepage775.h"

namespace {

constexpr auto Needs = Cp775Text("needs ");
// The spaces around the sign are part of the text, since AppendSize puts nothing else between the
// two numbers.
constexpr auto By = Cp775Text(" × ");
constexpr auto ThisTerminal = Cp775Text("; this terminal is ");

// Both numbers must be zero or more: the cast would turn a negative one into a huge value.
void AppendSize(SizeNotice& notice, int columns, int rows) {
    AppendDecimal(notice, static_cast<uint64_t>(columns));
    AppendBytes(notice, By.View());
    AppendDecimal(notice, static_cast<uint64_t>(rows));
}

}  // namespace

// One short side is enough; a terminal of exactly the screen's size is not too small.
bool TerminalTooSmall(int columns, int rows) { return columns < ScreenColumns || rows < ScreenRows; }

// For a 60 by 20 terminal the text ends "; this terminal is 60 × 20".
SizeNotice MakeSizeNotice(int columns, int rows) {
    SizeNotice notice;
    AppendBytes(notice, Needs.View());
    AppendSize(notice, ScreenColumns, ScreenRows);
    AppendBytes(notice, ThisTerminal.View());
    AppendSize(notice, columns, rows);
    return notice;
}
