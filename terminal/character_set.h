// The terminal's character set: the bytes each code page 775 cell is sent
// as, and the code page 775 byte each typed byte stands for. Worked out once
// at start from the locale (setlocale, nl_langinfo(CODESET)), so that the
// presenter and the key decoder only look bytes up.
//
// In UTF-8 every glyph is sent as its UTF-8 form. In any other set a glyph is
// sent as that set's byte for it; a box-drawing glyph the set lacks as the
// nearest letter of the terminal's line-drawing set (DEC special graphics,
// in G0 after ESC ( 0); any other character the set lacks as its
// transliteration, or '?'. Never a byte the set does not define.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text.h"

// The most bytes one glyph is sent as: 3 in UTF-8 (every glyph lies below
// 10000h), 1 in any other set (a character of several bytes there may take
// two cells, so only the one-byte ones serve).
inline constexpr size_t GlyphBytesMax = 3;

// Which set the terminal's G0 must hold for a glyph's bytes to show it, or,
// in the presenter's view of the terminal, which it holds.
enum class G0 : uint8_t {
    Either,       // a glyph: shows the same in both (the blank); the view: not known
    Ascii,        // ASCII, as terminals start: ESC ( B
    LineDrawing,  // DEC special graphics: ESC ( 0
};

struct Glyph {
    uint8_t length;                // 1 to GlyphBytesMax
    uint8_t bytes[GlyphBytesMax];  // what the terminal is sent
    G0 g0;                         // the set G0 must hold while they are sent
    bool exact;                    // the character itself, not a stand-in (line drawing, transliteration, '?')
};

struct GlyphTable {
    Glyph glyphs[256];  // by code page 775 byte
    bool switchesG0;    // some glyph needs the line-drawing set: G0 is restored as ASCII
};

// What a typed byte 80h-FFh is, in a set other than UTF-8.
inline constexpr uint8_t TypedNothing = 0;  // a character code page 775 lacks, or none at all
// Starts a character of several bytes: TypedLead when one more byte is part
// of it, TypedLead + 1 for two more (EUC-JP's 8Fh), up to TypedLeadMost.
inline constexpr uint8_t TypedLead = 1;
inline constexpr uint8_t TypedLeadMost = TypedLead + 2;

struct TypedTable {
    uint8_t codes[128];  // for the byte 80h + n: its code page 775 byte (80h-FFh), TypedNothing or a lead
    // The bytes that may come after a lead byte in the set's characters, one
    // bit each (byte b is bit b % 8 of trails[b / 8]): A1h-FEh in the EUC
    // sets, 40h-7Eh and A1h-FEh in Big5. Any other byte after a lead ends the
    // character and counts by itself.
    uint8_t trails[32];
};

// Whether `byte` may come after a lead byte in the set of `typed`.
inline bool ContinuesCharacter(const TypedTable& typed, uint8_t byte) {
    return (typed.trails[byte / 8] >> (byte % 8) & 1u) != 0;
}

struct CharacterSet {
    bool utf8;          // typed bytes are UTF-8 and `typed` is not used
    GlyphTable glyphs;
    TypedTable typed;
};

// UTF-8: every glyph as the code page 775 table has it, no G0 switching.
extern const CharacterSet Utf8CharacterSet;

// Whether a character set's name is UTF-8's ("UTF-8", "utf8", ...).
bool IsUtf8Name(const char* codeset);

// Takes the locale's character classes from the environment (LC_CTYPE only:
// nothing else about the program changes) and names its character set
// (nl_langinfo(CODESET)). A locale that is not installed still names its set
// after the dot ("lt_LT.ISO-8859-13", "en_US.utf8"); none at all is ASCII.
// The name is kept in `name`.
const char* LocaleCharacterSet(char* name, size_t capacity);

// Fills `set` for the character set `codeset` through iconv, opened and
// closed here; a set iconv does not know is taken as ASCII.
void BuildCharacterSet(CharacterSet& set, const char* codeset);

// Turns the code page 775 text `name` into the set's bytes for the
// characters themselves (never a stand-in), with a NUL: at most `capacity` -
// 1 bytes, never half a character. Returns the index in `name` of the first
// character the set lacks, or `name.length` when it has them all.
size_t Cp775ToCharacterSet(const CharacterSet& set, ByteView name, char* out, size_t capacity);
