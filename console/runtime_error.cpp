// The run-time error report and the end it brings.
#include "runtime_error.h"

#include <unistd.h>

#include "console.h"
#include "console_state.h"

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

struct Report {
    uint8_t bytes[40];
    size_t length;
};

void Add(Report& report, const char* text) {
    while (*text != '\0') report.bytes[report.length++] = static_cast<uint8_t>(*text++);
}

void AddHex(Report& report, uint16_t value) {
    for (int shift = 12; shift >= 0; shift -= 4) report.bytes[report.length++] = HexDigits[(value >> shift) & 0xF];
}

// "Runtime error 002 at 0001:0003." CR LF
Report MakeReport(DosError error, ErrorLocation where) {
    const auto code = static_cast<uint8_t>(error);
    Report report{};
    Add(report, "Runtime error ");
    report.bytes[report.length++] = static_cast<uint8_t>('0' + code / 100);
    report.bytes[report.length++] = static_cast<uint8_t>('0' + code / 10 % 10);
    report.bytes[report.length++] = static_cast<uint8_t>('0' + code % 10);
    Add(report, " at ");
    AddHex(report, where.segment);
    report.bytes[report.length++] = ':';
    AddHex(report, where.offset);
    Add(report, ".\r\n");
    return report;
}

// The whole screen moves up a row; the new bottom row is blank in the
// attribute of the cell the cursor stood on.
void ScrollScreenUp() {
    const uint8_t attribute = ScreenCell(CursorPosition.column, CursorPosition.row)->attribute;
    for (int row = 0; row < ScreenRows - 1; ++row) {
        for (int column = 0; column < ScreenColumns; ++column) {
            *ScreenCell(column, row) = *ScreenCell(column, row + 1);
        }
    }
    for (int column = 0; column < ScreenColumns; ++column) *ScreenCell(column, ScreenRows - 1) = Cell{0x20, attribute};
}

void ScreenLineFeed() {
    if (CursorPosition.row < ScreenRows - 1) {
        ++CursorPosition.row;
    } else {
        ScrollScreenUp();
    }
}

}  // namespace

void WriteScreenOutput(ByteView text) {
    for (size_t i = 0; i < text.length; ++i) {
        const uint8_t byte = text.data[i];
        if (byte == 13) {
            CursorPosition.column = 0;
        } else if (byte == 10) {
            ScreenLineFeed();
        } else {
            ScreenCell(CursorPosition.column, CursorPosition.row)->character = byte;
            if (++CursorPosition.column == ScreenColumns) {
                CursorPosition.column = 0;
                ScreenLineFeed();
            }
        }
    }
}

void RuntimeError(DosError code, ErrorLocation where) {
    const Report report = MakeReport(code, where);
    if (StandardOutputIsScreen && !TerminalIsGone()) {
        WriteScreenOutput(ByteView{report.bytes, report.length});
    } else if (write(STDOUT_FILENO, report.bytes, report.length) < 0) {
        // Standard output is gone too; the exit status still tells.
    }
    EndProgram(static_cast<uint8_t>(code));
}
