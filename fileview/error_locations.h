// Where fileview's own steps fail, as the run-time error report writes it:
// segment 1 is the statistics step, segment 2 the pager (the console's
// locations are in its own header). The values are listed in the manual.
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
