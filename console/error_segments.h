// Every segment of the run-time error report ("at 0002:0001"), with the
// part of a program that owns it: the one place a segment is handed out.
// A program's new part that reports failures gets a name in ErrorSegment
// and a row in ErrorSegmentValues with the next free value; the offsets
// within a segment are the owner's own (fileview/error_locations.h,
// runtime_error.h). The values are listed in the manual and the README,
// and stay as they are.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ErrorSegment : uint8_t {
    FileStatistics,  // fileview: the file's statistics
    FilePager,       // fileview: the pager
    Console,         // the console, in every program
    Count            // not a segment: how many there are
};

struct ErrorSegmentValue {
    ErrorSegment segment;
    uint16_t value;  // as the report writes it
};

// One row for each segment, in the order of ErrorSegment.
inline constexpr ErrorSegmentValue ErrorSegmentValues[] = {
    {ErrorSegment::FileStatistics, 0x0001},
    {ErrorSegment::FilePager, 0x0002},
    {ErrorSegment::Console, 0x0003},
};

// Every segment has its row, and no two rows have one value.
consteval bool EverySegmentHasAValueOfItsOwn() {
    constexpr size_t count = sizeof ErrorSegmentValues / sizeof ErrorSegmentValues[0];
    if (count != static_cast<size_t>(ErrorSegment::Count)) return false;
    for (size_t n = 0; n < count; ++n) {
        if (ErrorSegmentValues[n].segment != static_cast<ErrorSegment>(n)) return false;
        for (size_t other = 0; other < n; ++other) {
            if (ErrorSegmentValues[other].value == ErrorSegmentValues[n].value) return false;
        }
    }
    return true;
}
static_assert(EverySegmentHasAValueOfItsOwn(), "each error segment needs one row, with a value no other has");

constexpr uint16_t ErrorSegmentNumber(ErrorSegment segment) {
    return ErrorSegmentValues[static_cast<size_t>(segment)].value;
}
