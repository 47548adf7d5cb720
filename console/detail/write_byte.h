// One byte written as WriteText writes it (control bytes, wrap, scroll),
// without looking for the break: line input echoes its edits with it.
#pragma once

#include <cstdint>

void WriteByte(uint8_t byte);
