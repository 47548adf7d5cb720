// Code page 775 at run time: the UTF-8 form of every glyph, worked out once
// while compiling, so that the presenter and file names only copy bytes.
#include "codepage775.h"

#include <cstring>

namespace {

// A glyph in UTF-8: every glyph of the table lies below 10000h, so 1 to 3 bytes.
struct GlyphCode {
    uint8_t length;
    uint8_t bytes[3];
};

struct GlyphCodeTable {
    GlyphCode codes[256];
};

constexpr GlyphCode EncodeGlyph(char32_t glyph) {
    if (glyph < 0x80) return {1, {static_cast<uint8_t>(glyph), 0, 0}};
    if (glyph < 0x800) {
        return {2, {static_cast<uint8_t>(0xC0 | (glyph >> 6)), static_cast<uint8_t>(0x80 | (glyph & 0x3F)), 0}};
    }
    if (glyph >= 0x10000) throw "a glyph outside the basic plane";
    return {3,
            {static_cast<uint8_t>(0xE0 | (glyph >> 12)), static_cast<uint8_t>(0x80 | ((glyph >> 6) & 0x3F)),
             static_cast<uint8_t>(0x80 | (glyph & 0x3F))}};
}

consteval GlyphCodeTable EncodeGlyphs() {
    GlyphCodeTable table{};
    for (int byte = 0; byte < 256; ++byte) table.codes[byte] = EncodeGlyph(Cp775Glyphs[byte]);
    return table;
}

constexpr GlyphCodeTable GlyphCodes = EncodeGlyphs();

}  // namespace

size_t GlyphUtf8(uint8_t byte, uint8_t* out) {
    const GlyphCode& code = GlyphCodes.codes[byte];
    std::memcpy(out, code.bytes, sizeof code.bytes);
    return code.length;
}

size_t Cp775ToUtf8(ByteView text, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) return 0;
    const size_t room = capacity - 1;
    size_t written = 0;
    for (size_t n = 0; text.data != nullptr && n < text.length; ++n) {
        const GlyphCode& code = GlyphCodes.codes[text.data[n]];
        if (code.length > room - written) break;
        std::memcpy(out + written, code.bytes, code.length);
        written += code.length;
    }
    out[written] = '\0';
    return written;
}
