// The size notice's text, in one place.
#include "size_notice.h"

#include "cell_grid.h"
#include "codepage775.h"

namespace {

constexpr auto Needs = Cp775Text("needs ");
constexpr auto By = Cp775Text(" × ");
constexpr auto ThisTerminal = Cp775Text("; this terminal is ");

template <size_t Capacity>
void Append(SizeNotice& notice, const Text<Capacity>& part) {
    for (size_t at = 0; at < part.length; ++at) AppendByte(notice, part.chars[at]);
}

void AppendSize(SizeNotice& notice, int columns, int rows) {
    AppendDecimal(notice, static_cast<uint64_t>(columns));
    Append(notice, By);
    AppendDecimal(notice, static_cast<uint64_t>(rows));
}

}  // namespace

bool TerminalTooSmall(int columns, int rows) { return columns < ScreenColumns || rows < ScreenRows; }

SizeNotice MakeSizeNotice(int columns, int rows) {
    SizeNotice notice;
    Append(notice, Needs);
    AppendSize(notice, ScreenColumns, ScreenRows);
    Append(notice, ThisTerminal);
    AppendSize(notice, columns, rows);
    return notice;
}
