// Length-counted byte strings of fixed capacity, read-only views of them, and
// numbers written as their decimal digits.
// Every text the programs show or read is one of these: no heap, no terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A read-only run of code page 775 bytes.
struct ByteView {
    const uint8_t* data = nullptr;
    size_t length = 0;
};

template <size_t Capacity>
struct Text {
    static_assert(Capacity > 0 && Capacity <= 255, "a text holds 1 to 255 characters");
    uint8_t length = 0;
    uint8_t chars[Capacity] = {};

    constexpr ByteView View() const { return ByteView{chars, length}; }
};

// Copies a value into a text; a longer value keeps its first characters.
template <size_t Capacity>
void AssignText(Text<Capacity>& text, ByteView value) {
    const size_t kept = value.length < Capacity ? value.length : Capacity;
    if (kept > 0) std::memcpy(text.chars, value.data, kept);
    text.length = static_cast<uint8_t>(kept);
}

// Appends one byte unless the text is full.
template <size_t Capacity>
void AppendByte(Text<Capacity>& text, uint8_t byte) {
    if (text.length < Capacity) text.chars[text.length++] = byte;
}

// Appends `value`; what does not fit is dropped.
template <size_t Capacity>
void AppendBytes(Text<Capacity>& text, ByteView value) {
    for (size_t n = 0; n < value.length; ++n) AppendByte(text, value.data[n]);
}

// The most digits a 64-bit number has in decimal (2^64 - 1).
inline constexpr size_t DecimalDigitsMax = 20;

// Writes `value` in decimal without leading zeros into `out`, which has room
// for DecimalDigitsMax bytes; returns how many it wrote. Plain arithmetic and
// no library call, so that signal handlers may use it too.
constexpr size_t WriteDecimal(uint64_t value, uint8_t* out) {
    size_t length = 1;
    for (uint64_t rest = value / 10; rest != 0; rest /= 10) ++length;
    for (size_t at = length; at-- > 0; value /= 10) out[at] = static_cast<uint8_t>('0' + value % 10);
    return length;
}

// Appends `value` in decimal; digits that do not fit are dropped.
template <size_t Capacity>
void AppendDecimal(Text<Capacity>& text, uint64_t value) {
    uint8_t digits[DecimalDigitsMax];
    const size_t length = WriteDecimal(value, digits);
    AppendBytes(text, ByteView{digits, length});
}
