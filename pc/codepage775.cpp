// Code page 775 at run time: the UTF-8 form of every glyph, worked out once
// while compiling, so that the presenter and file names only copy bytes.
#include "codepage775.h"

#include <cstring>

namespace {

struct GlyphCodeTable {
    Cp775GlyphCode codes[256];
};

consteval GlyphCodeTable EncodeGlyphs() {
    GlyphCodeTable table{};
    for (int byte = 0; byte < 256; ++byte) table.codes[byte] = Cp775Utf8(static_cast<uint8_t>(byte));
    return table;
}

constexpr GlyphCodeTable GlyphCodes = EncodeGlyphs();

}  // namespace

size_t GlyphUtf8(uint8_t byte, uint8_t* out) {
    const Cp775GlyphCode& code = GlyphCodes.codes[byte];
    std::memcpy(out, code.bytes, sizeof code.bytes);
    return code.length;
}

size_t Cp775ToUtf8(ByteView text, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0) return 0;
    const size_t room = capacity - 1;
    size_t written = 0;
    for (size_t n = 0; text.data != nullptr && n < text.length; ++n) {
        const Cp775GlyphCode& code = GlyphCodes.codes[text.data[n]];
        if (code.length > room - written) break;
        std::memcpy(out + written, code.bytes, code.length);
        written += code.length;
    }
    out[written] = '\0';
    return written;
}
