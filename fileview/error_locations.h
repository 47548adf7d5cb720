// Where fileview's file operations fail, as the run-time error report gives
// it: segment 0001 the statistics step, 0002 the pager; the offset names the
// operation. The manual page lists them.
#pragma once

#include "runtime_error.h"

namespace Location {
// file statistics
inline constexpr ErrorLocation StatisticsOpen{0x0001, 0x0003};
inline constexpr ErrorLocation StatisticsEndOfFile{0x0001, 0x0005};
inline constexpr ErrorLocation StatisticsRead{0x0001, 0x0006};
// pager
inline constexpr ErrorLocation PagerOpen{0x0002, 0x0001};
inline constexpr ErrorLocation PagerRead{0x0002, 0x0002};
inline constexpr ErrorLocation PagerEndOfFile{0x0002, 0x0003};
inline constexpr ErrorLocation PagerClose{0x0002, 0x0004};
}  // namespace Location
