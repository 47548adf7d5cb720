// The code page 775 table, checked against the system's own converter, and
// the conversions built on it.
#include "codepage775.h"
#include "shell_tools.h"

#if defined(CP775_PROBE)

// Compiled only by the cp775_text_probe tests: probe 0 must compile, every
// other one must be refused by the compiler.
#if CP775_PROBE == 0
constexpr auto Probe = Cp775Text("Rėmelio ąžuolas ┌─┐ ╚═╝");
#elif CP775_PROBE == 1
constexpr auto Probe = Cp775Text("kaina 5 €");  // not in code page 775
#elif CP775_PROBE == 2
constexpr auto Probe = Cp775Text("ĝ");  // a Latin letter the code page lacks
#elif CP775_PROBE == 3
constexpr auto Probe = Cp775Text("\xC4");  // UTF-8 cut short
#elif CP775_PROBE == 4
constexpr auto Probe = Cp775Text("\xC0\xA0");  // overlong UTF-8 for a blank
#elif CP775_PROBE == 5
constexpr auto Probe = Cp775Text("☺");  // a screen glyph of the control range
#endif
static_assert(Probe.length > 0);

#else

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Length of a UTF-8 character from its lead byte.
size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

char32_t DecodeOne(const std::string& utf8) {
    const auto lead = static_cast<unsigned char>(utf8[0]);
    if (utf8.size() == 1) return lead;
    char32_t value = lead & (0x7F >> utf8.size());
    for (size_t n = 1; n < utf8.size(); ++n) value = (value << 6) | (static_cast<unsigned char>(utf8[n]) & 0x3F);
    return value;
}

std::string GlyphString(uint8_t byte) {
    uint8_t bytes[4] = {};
    const size_t length = GlyphUtf8(byte, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Runs the system's converter over the given bytes.
std::string Iconv(const std::vector<int>& bytes) {
    std::string command = "printf '";
    char escape[8];
    for (int byte : bytes) {
        std::snprintf(escape, sizeof escape, "\\%03o", byte);
        command += escape;
    }
    command += "' | iconv -f CP775 -t UTF-8";
    const ShellRun run = RunShell(command);
    EXPECT_EQ(run.status, 0) << "iconv failed";
    return run.output;
}

std::string Bytes(ByteView view) { return std::string(reinterpret_cast<const char*>(view.data), view.length); }

TEST(Codepage775, PrintableBytesMatchTheSystemConverter) {
    std::vector<int> bytes;
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte != 0x7F) bytes.push_back(byte);
    }
    const std::string utf8 = Iconv(bytes);
    size_t at = 0;
    for (int byte : bytes) {
        ASSERT_LT(at, utf8.size()) << "iconv gave too little";
        const std::string expected = utf8.substr(at, Utf8Length(static_cast<unsigned char>(utf8[at])));
        at += expected.size();
        EXPECT_EQ(GlyphString(static_cast<uint8_t>(byte)), expected) << "byte " << std::hex << byte;
        EXPECT_EQ(Cp775Glyphs[byte], DecodeOne(expected)) << "byte " << std::hex << byte;
    }
    EXPECT_EQ(at, utf8.size());
}

TEST(Codepage775, ControlRangeShowsThePcScreenGlyphs) {
    struct Row {
        uint8_t byte;
        const char* glyph;
    };
    const Row rows[] = {
        {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x04, "♦"}, {0x05, "♣"}, {0x06, "♠"},
        {0x07, "•"}, {0x08, "◘"}, {0x09, "○"}, {0x0A, "◙"}, {0x0B, "♂"}, {0x0C, "♀"}, {0x0D, "♪"},
        {0x0E, "♫"}, {0x0F, "☼"}, {0x10, "►"}, {0x11, "◄"}, {0x12, "↕"}, {0x13, "‼"}, {0x14, "¶"},
        {0x15, "§"}, {0x16, "▬"}, {0x17, "↨"}, {0x18, "↑"}, {0x19, "↓"}, {0x1A, "→"}, {0x1B, "←"},
        {0x1C, "∟"}, {0x1D, "↔"}, {0x1E, "▲"}, {0x1F, "▼"}, {0x7F, "⌂"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(GlyphString(row.byte), row.glyph) << "byte " << std::hex << int{row.byte};
        EXPECT_EQ(Cp775Glyphs[row.byte], DecodeOne(row.glyph)) << "byte " << std::hex << int{row.byte};
    }
}

TEST(Codepage775, EveryByteFromASpaceUpComesBack) {
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F) continue;
        EXPECT_EQ(Cp775FromCodePoint(Cp775Glyphs[byte]), byte) << "byte " << std::hex << byte;
    }
}

// Over the whole range where the glyphs lie and beyond, a character maps to
// a byte only when that byte shows it, and never into the control range.
TEST(Codepage775, FromCodePointFindsExactlyTheTable) {
    int found = 0;
    for (char32_t codePoint = 0; codePoint < 0x30000; ++codePoint) {
        const int byte = Cp775FromCodePoint(codePoint);
        if (byte < 0) continue;
        ++found;
        ASSERT_TRUE(byte >= 0x20 && byte <= 0xFF && byte != 0x7F) << std::hex << static_cast<uint32_t>(codePoint);
        ASSERT_EQ(Cp775Glyphs[byte], codePoint) << std::hex << static_cast<uint32_t>(codePoint);
    }
    EXPECT_EQ(found, 95 + 128);
    EXPECT_EQ(Cp775FromCodePoint(U'☺'), -1);
    EXPECT_EQ(Cp775FromCodePoint(U'¶'), 0xF4);  // shown by 14h too, but typed it is F4h
    EXPECT_EQ(Cp775FromCodePoint(U'\t'), -1);
    EXPECT_EQ(Cp775FromCodePoint(0x7F), -1);
}

TEST(Codepage775, TextIsConvertedWhileCompiling) {
    constexpr auto title = Cp775Text("Rėmelio tipo keitimas");
    static_assert(title.length == 21 && title.chars[1] == 0xD3);
    EXPECT_EQ(Bytes(title.View()), "R\xD3melio tipo keitimas");

    constexpr auto letters = Cp775Text("ąčėšųūž ĄČĘĖĮŠŲŪŽ");
    EXPECT_EQ(Bytes(letters.View()), "\xD0\xD1\xD3\xD5\xD6\xD7\xD8 \xB5\xB6\xB7\xB8\xBD\xBE\xC6\xC7\xCF");

    constexpr auto frames = Cp775Text("┌─┐│└┘╔═╗║╚╝");
    EXPECT_EQ(Bytes(frames.View()), "\xDA\xC4\xBF\xB3\xC0\xD9\xC9\xCD\xBB\xBA\xC8\xBC");

    constexpr auto question = Cp775Text("Ar žiūrėsite failo tekstą (t/n)? ");
    static_assert(question.length == 33);
    EXPECT_EQ(Bytes(question.View()), "Ar \xD8i\xD7r\xD3site failo tekst\xD0 (t/n)? ");
}

TEST(Codepage775, FileNameBecomesUtf8WithoutCuttingACharacter) {
    const uint8_t name[] = {'a', 0xD0};  // "aą"
    struct Row {
        size_t capacity;
        const char* expected;
    };
    const Row rows[] = {
        {1, ""},         // room for the NUL only
        {2, "a"},        //
        {3, "a"},        // ą needs two bytes, only one left
        {4, "a\xC4\x85"},  // exactly enough
        {16, "a\xC4\x85"},
    };
    for (const Row& row : rows) {
        char out[16];
        std::memset(out, '#', sizeof out);
        const size_t written = Cp775ToUtf8(ByteView{name, sizeof name}, out, row.capacity);
        EXPECT_STREQ(out, row.expected) << "capacity " << row.capacity;
        EXPECT_EQ(written, std::strlen(row.expected));
        if (row.capacity < sizeof out) {
            EXPECT_EQ(out[row.capacity], '#') << "wrote past the capacity";
        }
    }
    char untouched = '#';
    EXPECT_EQ(Cp775ToUtf8(ByteView{name, sizeof name}, &untouched, 0), 0u);
    EXPECT_EQ(untouched, '#');

    constexpr auto oak = Cp775Text("ąžuolas.txt");
    char out[64];
    EXPECT_EQ(Cp775ToUtf8(oak.View(), out, sizeof out), std::strlen("ąžuolas.txt"));
    EXPECT_STREQ(out, "ąžuolas.txt");
}

}  // namespace

#endif
