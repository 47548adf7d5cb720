// Where fileview's own steps fail, as the run-time error report writes it,
// in the segments error_segments.h gives fileview (the console's locations
// are in its own header). The values are listed in the manual.
#pragma once

#include "runtime_error.h"

namespace Location {
// file statistics
inline constexpr ErrorLocation StatisticsOpen{ErrorSegmentNumber(ErrorSegment::FileStatistics), 0x0003};
inline constexpr ErrorLocation StatisticsEndOfFile{ErrorSegmentNumber(ErrorSegment::FileStatistics), 0x0005};
inline constexpr ErrorLocation StatisticsRead{ErrorSegmentNumber(ErrorSegment::FileStatistics), 0x0006};
// pager
inline constexpr ErrorLocation PagerOpen{ErrorSegmentNumber(ErrorSegment::FilePager), 0x0001};
inline constexpr ErrorLocation PagerRead{ErrorSegmentNumber(ErrorSegment::FilePager), 0x0002};
inline constexpr ErrorLocation PagerEndOfFile{ErrorSegmentNumber(ErrorSegment::FilePager), 0x0003};
inline constexpr ErrorLocation PagerClose{ErrorSegmentNumber(ErrorSegment::FilePager), 0x0004};
}  // namespace Location
