// Code page 775: the byte <-> Unicode table that the screen, the keyboard and
// the built-in texts all use, and the compile-time conversion of the texts.
// The table is here, not in a .cpp, so that Cp775Text can read it while the
// program is being compiled; the reverse lookup is built from it, so there is
// only one table to get right.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text.h"

// The character each byte shows as on the PC screen: 00h a blank, 01h-1Fh and
// 7Fh the screen's own glyphs, 20h-7Eh ASCII, 80h-FFh code page 775.
inline constexpr char32_t Cp775Glyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h-07h: 00h a blank, then ☺ ☻ ♥ ♦ ♣ ♠ •
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h-0Fh: ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h-17h: ► ◄ ↕ ‼ ¶ § ▬ ↨
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h-1Fh: ↑ ↓ → ← ∟ ↔ ▲ ▼
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20h-27h: blank ! " # $ % & '
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28h-2Fh: ( ) * + , - . /
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30h-37h: 0 1 2 3 4 5 6 7
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38h-3Fh: 8 9 : ; < = > ?
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40h-47h: @ A B C D E F G
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48h-4Fh: H I J K L M N O
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50h-57h: P Q R S T U V W
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58h-5Fh: X Y Z [ backslash ] ^ _
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60h-67h: ` a b c d e f g
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68h-6Fh: h i j k l m n o
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70h-77h: p q r s t u v w
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78h-7Fh: x y z { | } ~, 7Fh ⌂
    0x0106, 0x00FC, 0x00E9, 0x0101, 0x00E4, 0x0123, 0x00E5, 0x0107,  // 80h-87h: Ć ü é ā ä ģ å ć
    0x0142, 0x0113, 0x0156, 0x0157, 0x012B, 0x0179, 0x00C4, 0x00C5,  // 88h-8Fh: ł ē Ŗ ŗ ī Ź Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x014D, 0x00F6, 0x0122, 0x00A2, 0x015A,  // 90h-97h: É æ Æ ō ö Ģ ¢ Ś
    0x015B, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x00A4,  // 98h-9Fh: ś Ö Ü ø £ Ø × ¤
    0x0100, 0x012A, 0x00F3, 0x017B, 0x017C, 0x017A, 0x201D, 0x00A6,  // A0h-A7h: Ā Ī ó Ż ż ź ” ¦
    0x00A9, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x0141, 0x00AB, 0x00BB,  // A8h-AFh: © ® ¬ ½ ¼ Ł « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x0104, 0x010C, 0x0118,  // B0h-B7h: ░ ▒ ▓ │ ┤ Ą Č Ę
    0x0116, 0x2563, 0x2551, 0x2557, 0x255D, 0x012E, 0x0160, 0x2510,  // B8h-BFh: Ė ╣ ║ ╗ ╝ Į Š ┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0172, 0x016A,  // C0h-C7h: └ ┴ ┬ ├ ─ ┼ Ų Ū
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x017D,  // C8h-CFh: ╚ ╔ ╩ ╦ ╠ ═ ╬ Ž
    0x0105, 0x010D, 0x0119, 0x0117, 0x012F, 0x0161, 0x0173, 0x016B,  // D0h-D7h: ą č ę ė į š ų ū
    0x017E, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h-DFh: ž ┘ ┌ █ ▄ ▌ ▐ ▀
    0x00D3, 0x00DF, 0x014C, 0x0143, 0x00F5, 0x00D5, 0x00B5, 0x0144,  // E0h-E7h: Ó ß Ō Ń õ Õ µ ń
    0x0136, 0x0137, 0x013B, 0x013C, 0x0146, 0x0112, 0x0145, 0x2019,  // E8h-EFh: Ķ ķ Ļ ļ ņ Ē Ņ ’
    0x00AD, 0x00B1, 0x201C, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x201E,  // F0h-F7h: soft hyphen ± “ ¾ ¶ § ÷ „
    0x00B0, 0x2219, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8h-FFh: ° ∙ · ¹ ³ ² ■ no-break space
};

// A glyph in UTF-8: every glyph of the table lies below 10000h, so 1 to 3 bytes.
struct Cp775GlyphCode {
    uint8_t length;
    uint8_t bytes[3];
};

// The UTF-8 form of the glyph of `byte`, worked out while compiling.
constexpr Cp775GlyphCode Cp775Utf8(uint8_t byte) {
    const char32_t glyph = Cp775Glyphs[byte];
    if (glyph < 0x80) return {1, {static_cast<uint8_t>(glyph), 0, 0}};
    if (glyph < 0x800) {
        return {2, {static_cast<uint8_t>(0xC0 | (glyph >> 6)), static_cast<uint8_t>(0x80 | (glyph & 0x3F)), 0}};
    }
    if (glyph >= 0x10000) throw "a glyph outside the basic plane";
    return {3,
            {static_cast<uint8_t>(0xE0 | (glyph >> 12)), static_cast<uint8_t>(0x80 | ((glyph >> 6) & 0x3F)),
             static_cast<uint8_t>(0x80 | (glyph & 0x3F))}};
}

// Writes the UTF-8 form of the glyph of `byte` into `out` (room for 4 bytes);
// returns how many bytes it wrote (1 to 3).
size_t GlyphUtf8(uint8_t byte, uint8_t* out);

// One row of the reverse lookup: a code point and the byte 80h-FFh showing it.
struct Cp775Reverse {
    char32_t codePoint;
    uint8_t byte;
};

struct Cp775ReverseTable {
    Cp775Reverse entries[128];
};

// Sorts the glyphs of 80h-FFh by code point. The control-glyph range is left
// out on purpose: a typed ♥ or ¶ must not turn into a control byte.
consteval Cp775ReverseTable Cp775BuildReverse() {
    Cp775ReverseTable table{};
    for (int n = 0; n < 128; ++n) {
        const Cp775Reverse entry{Cp775Glyphs[0x80 + n], static_cast<uint8_t>(0x80 + n)};
        int at = n;
        for (; at > 0 && table.entries[at - 1].codePoint > entry.codePoint; --at) {
            table.entries[at] = table.entries[at - 1];
        }
        if (at > 0 && table.entries[at - 1].codePoint == entry.codePoint) {
            throw "two bytes of 80h-FFh show the same character";
        }
        table.entries[at] = entry;
    }
    return table;
}

// The bytes 80h-FFh by code point, for the binary search below.
inline constexpr Cp775ReverseTable Cp775ByCodePoint = Cp775BuildReverse();

// The code page 775 byte of a typed character: ASCII 20h-7Eh as itself,
// otherwise the byte 80h-FFh whose glyph it is; -1 when the code page has none.
constexpr int Cp775FromCodePoint(char32_t codePoint) {
    if (codePoint >= 0x20 && codePoint <= 0x7E) return static_cast<int>(codePoint);
    size_t low = 0;
    size_t high = 128;
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (Cp775ByCodePoint.entries[middle].codePoint < codePoint) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < 128 && Cp775ByCodePoint.entries[low].codePoint == codePoint) {
        return Cp775ByCodePoint.entries[low].byte;
    }
    return -1;
}

// Turns a file name typed in code page 775 into UTF-8 for the operating
// system; writes at most `capacity` - 1 bytes and a terminating NUL, never
// cutting a character in half. Returns the bytes written before the NUL.
size_t Cp775ToUtf8(ByteView text, char* out, size_t capacity);

// The value of a UTF-8 continuation byte, or a throw when `at` is not one.
constexpr char32_t Cp775Continuation(const char* utf8, size_t length, size_t at) {
    if (at >= length) throw "UTF-8 character cut short";
    const auto byte = static_cast<unsigned char>(utf8[at]);
    if ((byte & 0xC0) != 0x80) throw "bad UTF-8 continuation byte";
    return byte & 0x3F;
}

// Decodes the UTF-8 character at `at` and steps past it. Rejects what
// strict UTF-8 rejects: stray continuations, overlong forms, surrogates,
// values past 10FFFFh.
constexpr char32_t Cp775DecodeUtf8(const char* utf8, size_t length, size_t& at) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    if (lead < 0x80) {
        at += 1;
        return lead;
    }
    // Continuation bytes that follow the lead, and the smallest value that
    // needs that many (anything below it is an overlong form).
    const size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (extra == 0 || lead > 0xF4) throw "bad UTF-8 lead byte";
    const char32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    char32_t value = lead & (0x7F >> (extra + 1));
    for (size_t n = 1; n <= extra; ++n) value = (value << 6) | Cp775Continuation(utf8, length, at + n);
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        throw "bad UTF-8 value";
    }
    at += 1 + extra;
    return value;
}

// Cp775Text("Rėmelio tipo keitimas"): a UTF-8 literal in the source becomes a
// code page 775 Text at compile time; a character the code page lacks, a
// control character or bad UTF-8 is a compile error.
template <size_t N>
consteval Text<N - 1> Cp775Text(const char (&utf8)[N]) {
    if (utf8[N - 1] != '\0') throw "not a string literal";
    Text<N - 1> text{};
    for (size_t at = 0; at < N - 1;) {
        const int byte = Cp775FromCodePoint(Cp775DecodeUtf8(utf8, N - 1, at));
        if (byte < 0) throw "a character code page 775 does not have";
        text.chars[text.length++] = static_cast<uint8_t>(byte);
    }
    return text;
}
