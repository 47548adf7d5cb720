// The run-time error report, and the end of the program it brings or that
// comes by itself.
#include "runtime_error.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "byte_buffer.h"
#include "console_state.h"
#include "screen_buffer.h"
#include "terminal.h"
#include "text.h"

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

using Report = ByteBuffer<40>;

void AddHex(Report& report, uint16_t value) {
    for (int shift = 12; shift >= 0; shift -= 4) AppendByte(report, static_cast<uint8_t>(HexDigits[(value >> shift) & 0xF]));
}

// "Runtime error 002 at 0001:0003." CR LF
Report MakeReport(DosError error, ErrorLocation where) {
    const auto code = static_cast<uint8_t>(error);
    Report report;
    AppendString(report, "Runtime error ");
    AppendByte(report, static_cast<uint8_t>('0' + code / 100));
    AppendByte(report, static_cast<uint8_t>('0' + code / 10 % 10));
    AppendByte(report, static_cast<uint8_t>('0' + code % 10));
    AppendString(report, " at ");
    AddHex(report, where.segment);
    AppendByte(report, ':');
    AddHex(report, where.offset);
    AppendString(report, ".\r\n");
    return report;
}

// At the bottom the whole screen moves up a row, the new bottom row blank
// in the attribute of the cell the cursor stood on.
void ScreenLineFeed() {
    if (Console.cursor.row < ScreenRows - 1) {
        ++Console.cursor.row;
    } else {
        const uint8_t attribute = ScreenCell(Console.cursor.column, Console.cursor.row)->attribute;
        ScrollUp(CellPoint{0, 0}, CellPoint{ScreenColumns - 1, ScreenRows - 1}, attribute);
    }
}

// Text written as the operating system writes a program's standard output
// on the PC screen: at the cursor, over the whole screen, each character
// keeping the attribute already in its cell.
void WriteScreenOutput(ByteView text) {
    // The PC's cursor is always on the screen; the console's may stand off it
    // (a window whose corners a program set outside), and then the text
    // starts at the nearest cell.
    if (Console.cursor.column >= ScreenColumns) Console.cursor.column = ScreenColumns - 1;
    if (Console.cursor.row >= ScreenRows) Console.cursor.row = ScreenRows - 1;
    for (size_t i = 0; i < text.length; ++i) {
        const uint8_t byte = text.data[i];
        if (byte == 13) {
            Console.cursor.column = 0;
        } else if (byte == 10) {
            ScreenLineFeed();
        } else {
            ScreenCell(Console.cursor.column, Console.cursor.row)->character = byte;
            if (++Console.cursor.column == ScreenColumns) {
                Console.cursor.column = 0;
                ScreenLineFeed();
            }
        }
    }
}

// The report as plain bytes; a signal may cut a write short.
void WriteToStandardOutput(const Report& report) {
    size_t sent = 0;
    while (sent < report.length) {
        const ssize_t done = write(STDOUT_FILENO, report.bytes + sent, report.length - sent);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;  // standard output is gone too; the exit status still tells
        sent += static_cast<size_t>(done);
    }
}

}  // namespace

// Standard output that is this terminal is never written to: it is the
// terminal on a description that may block, which one that does not read
// would hold for ever.
void RuntimeError(DosError code, ErrorLocation where) {
    const Report report = MakeReport(code, where);
    if (!Console.standardOutputIsScreen) {
        WriteToStandardOutput(report);
    } else if (!TerminalGone()) {
        WriteScreenOutput(report.View());
    }
    EndProgram(static_cast<uint8_t>(code));
}

void EndProgram(int status) {
    BeginLeaving();
    if (!ShowScreen(ScreenBuffer, Console.cursor) && status == 0) RuntimeError(DosError::DeviceWriteFault, Location::ScreenWrite);
    LeaveTerminal();
    std::exit(status);
}
