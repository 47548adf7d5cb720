// The terminal's character set, worked out at start. For a set other than
// UTF-8, iconv is asked once per code page 775 glyph, in this order:
//   1. the set's own character, when the set has it as one byte the terminal
//      shows as one cell (in a set of several-byte characters: ASCII only);
//   2. for a box-drawing or shade glyph, the letter of the line-drawing set;
//   3. its transliteration (//TRANSLIT) into one such byte, by the locale's
//      rules, and in the C locale, whose rules have few, by C.UTF-8's;
//   4. '?'.
// Each byte is checked by converting it back: one character, and no control.
// And once per byte 80h-FFh, the character it is when typed.
#include "character_set.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "codepage775.h"

namespace {

// The line-drawing set's letters, for the glyphs of code page 775 that a set
// lacks: double lines become the single line of the same shape (code page
// 775 has no mixed ones); shades and blocks the checkerboard, the upper and
// lower half blocks the scan line on their edge.
struct LineDrawingLetter {
    char32_t glyph;
    uint8_t letter;
};

constexpr LineDrawingLetter LineDrawingLetters[] = {
    {U'─', 'q'}, {U'═', 'q'},                // horizontal
    {U'│', 'x'}, {U'║', 'x'},                // vertical
    {U'┌', 'l'}, {U'╔', 'l'},                // top left corner
    {U'┐', 'k'}, {U'╗', 'k'},                // top right corner
    {U'└', 'm'}, {U'╚', 'm'},                // bottom left corner
    {U'┘', 'j'}, {U'╝', 'j'},                // bottom right corner
    {U'├', 't'}, {U'╠', 't'},                // tee pointing right
    {U'┤', 'u'}, {U'╣', 'u'},                // tee pointing left
    {U'┬', 'w'}, {U'╦', 'w'},                // tee pointing down
    {U'┴', 'v'}, {U'╩', 'v'},                // tee pointing up
    {U'┼', 'n'}, {U'╬', 'n'},                // cross
    {U'░', 'a'}, {U'▒', 'a'}, {U'▓', 'a'},  // shades: the checkerboard
    {U'█', 'a'}, {U'▌', 'a'}, {U'▐', 'a'},  // full and side half blocks: the checkerboard
    {U'▀', 'o'},                             // upper half block: scan line 1, the top edge
    {U'▄', 's'},                             // lower half block: scan line 9, the bottom edge
    {U'♦', '`'}, {U'■', '`'},                // diamond, and the square: the diamond
    {U'°', 'f'},                             // degree sign
    {U'±', 'g'},                             // plus-minus
    {U'£', '}'},                             // pound sign
    {U'·', '~'}, {U'∙', '~'}, {U'•', '~'},  // dots and the bullet: the centred dot
};

// What the set shows for a code point that has no stand-in at all.
constexpr uint8_t Unknown = '?';

// The characters are handed to iconv as wchar_t, which glibc holds as the
// code point itself.
static_assert(sizeof(wchar_t) == 4, "wchar_t holds a code point");

// The converters of one set, open while the tables are built.
struct Converters {
    iconv_t exact;          // a character into the set, or failure
    iconv_t transliterate;  // a character into the set (into ASCII for a set of several-byte characters), or a look-alike
    iconv_t back;           // the set's bytes into characters
    locale_t otherRules;    // C.UTF-8, whose transliterations serve the C locale's; null when not used
};

// What iconv_open gives for a conversion it cannot make.
const iconv_t NotOpen = reinterpret_cast<iconv_t>(-1);

// Converts one character; the bytes it became, 0 when it did not convert.
// Without iconv, ASCII stays itself.
size_t Convert(iconv_t converter, wchar_t character, uint8_t* out, size_t capacity) {
    if (converter == NotOpen) {
        out[0] = static_cast<uint8_t>(character);
        return character < 0x80 ? 1 : 0;
    }
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(&character);
    size_t inLeft = sizeof character;
    char* at = reinterpret_cast<char*>(out);
    size_t outLeft = capacity;
    if (iconv(converter, &in, &inLeft, &at, &outLeft) == static_cast<size_t>(-1)) return 0;
    if (iconv(converter, nullptr, nullptr, &at, &outLeft) == static_cast<size_t>(-1)) return 0;
    return capacity - outLeft;
}

enum class BackResult : uint8_t { Character, Incomplete, Invalid };

// The character the set's `bytes` are, all of them.
BackResult ConvertBack(const Converters& set, const uint8_t* bytes, size_t length, wchar_t& character) {
    iconv(set.back, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
    size_t inLeft = length;
    wchar_t characters[2];
    char* at = reinterpret_cast<char*>(characters);
    size_t outLeft = sizeof characters;
    if (iconv(set.back, &in, &inLeft, &at, &outLeft) == static_cast<size_t>(-1)) {
        return errno == EINVAL ? BackResult::Incomplete : BackResult::Invalid;
    }
    if (inLeft != 0 || sizeof characters - outLeft != sizeof(wchar_t)) return BackResult::Invalid;
    character = characters[0];
    return BackResult::Character;
}

// A character that takes one cell and moves the cursor on by it: no control
// (C0, DEL, C1), no combining mark.
bool TakesOneCell(wchar_t character) {
    const auto code = static_cast<uint32_t>(character);
    return code >= 0x20 && !(code >= 0x7F && code <= 0x9F) && !(code >= 0x300 && code <= 0x36F);
}

// One byte that the set defines as one character of one cell. Without
// iconv at all, only the printable ASCII that every set has.
bool ShowsAsOneCell(const Converters& set, const uint8_t* bytes, size_t length) {
    if (set.back == NotOpen) return length == 1 && bytes[0] >= 0x20 && bytes[0] < 0x7F;
    wchar_t character = 0;
    return length == 1 && ConvertBack(set, bytes, length, character) == BackResult::Character &&
           TakesOneCell(character);
}

// What G0 must hold for a byte of the set: ASCII for a printable one but the
// blank, which both sets show alike; nothing for one from 80h up, which G0
// does not show.
G0 G0For(uint8_t byte) { return byte > 0x20 && byte < 0x80 ? G0::Ascii : G0::Either; }

Glyph Exact(uint8_t byte) { return Glyph{1, {byte, 0, 0}, G0For(byte), true}; }

Glyph StandIn(uint8_t byte, G0 g0) { return Glyph{1, {byte, 0, 0}, g0, false}; }

bool FindLineDrawingLetter(char32_t glyph, uint8_t& letter) {
    for (const LineDrawingLetter& row : LineDrawingLetters) {
        if (row.glyph == glyph) {
            letter = row.letter;
            return true;
        }
    }
    return false;
}

// The transliteration of `glyph` in one byte; '?' is what iconv gives for
// none, so it counts only for '?' itself.
bool Transliterate(const Converters& set, char32_t glyph, uint8_t& byte) {
    uint8_t bytes[16];
    const size_t length = Convert(set.transliterate, static_cast<wchar_t>(glyph), bytes, sizeof bytes);
    if (!ShowsAsOneCell(set, bytes, length) || (bytes[0] == Unknown && glyph != U'?')) return false;
    byte = bytes[0];
    return true;
}

// Transliterates by C.UTF-8's rules, where the C locale's have none: iconv
// follows the calling thread's locale.
bool TransliterateByOtherRules(const Converters& set, char32_t glyph, uint8_t& byte) {
    if (set.otherRules == static_cast<locale_t>(nullptr)) return false;
    const locale_t previous = uselocale(set.otherRules);
    const bool found = Transliterate(set, glyph, byte);
    uselocale(previous);
    return found;
}

Glyph ChooseGlyph(const Converters& set, char32_t glyph) {
    uint8_t bytes[16];
    const size_t length = Convert(set.exact, static_cast<wchar_t>(glyph), bytes, sizeof bytes);
    if (ShowsAsOneCell(set, bytes, length)) return Exact(bytes[0]);
    uint8_t byte = 0;
    if (FindLineDrawingLetter(glyph, byte)) return StandIn(byte, G0::LineDrawing);
    if (Transliterate(set, glyph, byte) || TransliterateByOtherRules(set, glyph, byte)) {
        return StandIn(byte, G0For(byte));
    }
    return StandIn(Unknown, G0::Ascii);
}

// How many bytes come after the lead byte `lead` in its characters: one in
// most sets of several-byte characters, two or three in the EUC sets' further
// planes (EUC-JP's 8Fh, EUC-TW's 8Eh). Found by following it with bytes that
// continue a character in those sets, more of them while they make none yet;
// one of them may be outside a plane's first row (EUC-JP's 8Fh A1h is no
// character), so the longest that either gives counts.
uint8_t BytesAfterLead(const Converters& set, uint8_t lead) {
    constexpr size_t Most = TypedLeadMost - TypedLead + 1;
    size_t longest = 1;
    for (const uint8_t follower : {uint8_t{0xA1}, uint8_t{0xB0}}) {
        uint8_t bytes[1 + Most];
        bytes[0] = lead;
        std::memset(bytes + 1, follower, Most);
        wchar_t character = 0;
        size_t after = 1;
        while (after < Most && ConvertBack(set, bytes, 1 + after, character) == BackResult::Incomplete) ++after;
        if (after > longest) longest = after;
    }
    return static_cast<uint8_t>(longest);
}

// Marks the bytes that can come straight after `lead`: those with which it
// makes a character, or the start of a longer one. The later bytes of the
// EUC sets' further planes lie in the same range as the first.
void MarkTrails(const Converters& set, uint8_t lead, TypedTable& typed) {
    for (int trail = 0; trail < 256; ++trail) {
        const auto byte = static_cast<uint8_t>(trail);
        if (ContinuesCharacter(typed, byte)) continue;
        const uint8_t bytes[2] = {lead, byte};
        wchar_t character = 0;
        if (ConvertBack(set, bytes, 2, character) != BackResult::Invalid) {
            typed.trails[byte / 8] = static_cast<uint8_t>(typed.trails[byte / 8] | 1u << (byte % 8));
        }
    }
}

// The code page 775 byte each typed byte 80h-FFh stands for, and the bytes
// that continue a character; true when some byte starts a character of
// several.
bool BuildTyped(const Converters& set, TypedTable& typed) {
    bool severalBytes = false;
    for (uint8_t& trails : typed.trails) trails = 0;
    for (int n = 0; n < 128; ++n) {
        const auto byte = static_cast<uint8_t>(0x80 + n);
        wchar_t character = 0;
        const BackResult result = ConvertBack(set, &byte, 1, character);
        const int code = result == BackResult::Character ? Cp775FromCodePoint(static_cast<char32_t>(character)) : -1;
        typed.codes[n] = result == BackResult::Incomplete ? static_cast<uint8_t>(TypedLead - 1 + BytesAfterLead(set, byte))
                         : code >= 0x80                   ? static_cast<uint8_t>(code)
                                                          : TypedNothing;
        if (result == BackResult::Incomplete) MarkTrails(set, byte, typed);
        severalBytes = severalBytes || result == BackResult::Incomplete;
    }
    return severalBytes;
}

// A set that needs no line drawing sends every glyph in whatever G0 holds,
// as UTF-8 does.
void SettleG0(GlyphTable& glyphs) {
    glyphs.switchesG0 = false;
    for (const Glyph& glyph : glyphs.glyphs) glyphs.switchesG0 = glyphs.switchesG0 || glyph.g0 == G0::LineDrawing;
    if (glyphs.switchesG0) return;
    for (Glyph& glyph : glyphs.glyphs) glyph.g0 = G0::Either;
}

// ASCII's name in iconv, which needs no conversion module.
constexpr char AsciiName[] = "ANSI_X3.4-1968";

bool OpenExactConverters(Converters& set, const char* codeset) {
    set.exact = iconv_open(codeset, "WCHAR_T");
    set.back = iconv_open("WCHAR_T", codeset);
    if (set.exact != NotOpen && set.back != NotOpen) return true;
    if (set.exact != NotOpen) iconv_close(set.exact);
    if (set.back != NotOpen) iconv_close(set.back);
    set.exact = set.back = NotOpen;
    return false;
}

// Whether the character classes in force are the C locale's.
bool CLocale() {
    const char* name = setlocale(LC_CTYPE, nullptr);
    return name != nullptr && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0);
}

// `target`//TRANSLIT, and in the C locale the rules to fall back on.
void OpenTransliteration(Converters& set, const char* target) {
    constexpr char Suffix[] = "//TRANSLIT";
    char name[64] = {};
    size_t length = 0;
    while (target[length] != '\0' && length + sizeof Suffix < sizeof name) {
        name[length] = target[length];
        ++length;
    }
    std::memcpy(name + length, Suffix, sizeof Suffix);
    set.transliterate = iconv_open(name, "WCHAR_T");
    if (CLocale()) set.otherRules = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
}

void CloseConverters(Converters& set) {
    for (iconv_t converter : {set.exact, set.transliterate, set.back}) {
        if (converter != NotOpen) iconv_close(converter);
    }
    if (set.otherRules != static_cast<locale_t>(nullptr)) freelocale(set.otherRules);
}

consteval CharacterSet MakeUtf8Set() {
    CharacterSet set{};
    set.utf8 = true;
    for (int byte = 0; byte < 256; ++byte) {
        const Cp775GlyphCode code = Cp775Utf8(static_cast<uint8_t>(byte));
        set.glyphs.glyphs[byte] = Glyph{code.length, {code.bytes[0], code.bytes[1], code.bytes[2]}, G0::Either, true};
    }
    return set;
}

// Folds a set's name for comparing: lower case, without '-' and '_'.
bool SameName(const char* name, const char* folded) {
    for (;; ++name) {
        if (*name == '-' || *name == '_') continue;
        const char lower = *name >= 'A' && *name <= 'Z' ? static_cast<char>(*name - 'A' + 'a') : *name;
        if (lower != *folded) return false;
        if (lower == '\0') return true;
        ++folded;
    }
}

// The first locale variable that is set, in the order they count.
const char* LocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

}  // namespace

constinit const CharacterSet Utf8CharacterSet = MakeUtf8Set();

bool IsUtf8Name(const char* codeset) { return codeset != nullptr && SameName(codeset, "utf8"); }

const char* LocaleCharacterSet(char* name, size_t capacity) {
    if (setlocale(LC_CTYPE, "") != nullptr) return nl_langinfo(CODESET);
    const char* locale = LocaleName();
    const char* dot = locale == nullptr ? nullptr : std::strchr(locale, '.');
    if (dot == nullptr || capacity == 0) return nl_langinfo(CODESET);
    size_t length = 0;
    for (const char* at = dot + 1; *at != '\0' && *at != '@' && length + 1 < capacity; ++at) name[length++] = *at;
    name[length] = '\0';
    return name;
}

void BuildCharacterSet(CharacterSet& set, const char* codeset) {
    if (IsUtf8Name(codeset)) {
        set = Utf8CharacterSet;
        return;
    }
    Converters converters{NotOpen, NotOpen, NotOpen, static_cast<locale_t>(nullptr)};
    if (codeset == nullptr || !OpenExactConverters(converters, codeset)) {
        codeset = AsciiName;
        OpenExactConverters(converters, codeset);
    }
    set.utf8 = false;
    // Characters of several bytes may take two cells: their stand-ins are ASCII.
    const bool severalBytes = BuildTyped(converters, set.typed);
    OpenTransliteration(converters, severalBytes ? AsciiName : codeset);
    for (int byte = 0; byte < 256; ++byte) set.glyphs.glyphs[byte] = ChooseGlyph(converters, Cp775Glyphs[byte]);
    SettleG0(set.glyphs);
    CloseConverters(converters);
}

// UTF-8 has every character: the names are what they always were.
size_t Cp775ToCharacterSet(const CharacterSet& set, ByteView name, char* out, size_t capacity) {
    if (set.utf8) {
        Cp775ToUtf8(name, out, capacity);
        return name.length;
    }
    if (out == nullptr || capacity == 0) return name.length;
    size_t written = 0;
    for (size_t n = 0; name.data != nullptr && n < name.length; ++n) {
        const Glyph& glyph = set.glyphs.glyphs[name.data[n]];
        if (!glyph.exact) {
            out[written] = '\0';
            return n;
        }
        if (written + glyph.length > capacity - 1) break;  // full: the rest is cut off, as in UTF-8
        std::memcpy(out + written, glyph.bytes, glyph.length);
        written += glyph.length;
    }
    out[written] = '\0';
    return name.length;
}
