// Bytes gathered for one write (to the terminal, to standard output): a
// buffer of fixed capacity, filled by appending, no heap. What does not fit
// is cut off at the capacity, so that no append writes past the end; every
// writer proves a bound for what it gathers, so that nothing is cut.
// Plain copying and arithmetic only, so that signal handlers may use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text.h"

template <size_t Capacity>
struct ByteBuffer {
    static_assert(Capacity > 0, "a buffer holds at least a byte");
    size_t length = 0;
    uint8_t bytes[Capacity] = {};

    constexpr size_t Room() const { return length < Capacity ? Capacity - length : 0; }
    constexpr ByteView View() const { return ByteView{bytes, length}; }
};

template <size_t Capacity>
void AppendByte(ByteBuffer<Capacity>& buffer, uint8_t byte) {
    if (buffer.length < Capacity) buffer.bytes[buffer.length++] = byte;
}

template <size_t Capacity>
void AppendBytes(ByteBuffer<Capacity>& buffer, ByteView bytes) {
    const size_t room = buffer.Room();
    const size_t kept = bytes.length < room ? bytes.length : room;
    if (kept > 0) std::memcpy(buffer.bytes + buffer.length, bytes.data, kept);
    buffer.length += kept;
}

// Appends a NUL-terminated sequence, without its NUL.
template <size_t Capacity>
void AppendString(ByteBuffer<Capacity>& buffer, const char* text) {
    size_t length = buffer.length;
    while (*text != '\0' && length < Capacity) buffer.bytes[length++] = static_cast<uint8_t>(*text++);
    buffer.length = length;
}

// Appends `value` in decimal without leading zeros.
template <size_t Capacity>
void AppendDecimal(ByteBuffer<Capacity>& buffer, uint64_t value) {
    uint8_t digits[DecimalDigitsMax];
    const size_t length = WriteDecimal(value, digits);
    AppendBytes(buffer, ByteView{digits, length});
}
