// Length-counted byte strings of fixed capacity, and read-only views of them.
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
