// The terminal's character set: the tables built for a set (glyphs out,
// typed bytes in, file names), and the diff sending screens in it (the size
// notice among them), played on a strict terminal of the tests' own that
// faults on any byte the set does not define and on any sequence the
// presenter does not send; and that terminal's own knowledge of them.
#include "character_set.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codepage775.h"
#include "screen_diff.h"
#include "strict_terminal.h"

namespace {

constexpr char Ascii[] = "ANSI_X3.4-1968";
constexpr char Latin1[] = "ISO-8859-1";
constexpr char Baltic[] = "ISO-8859-13";

std::unique_ptr<CharacterSet> Build(const char* codeset) {
    auto set = std::make_unique<CharacterSet>();
    BuildCharacterSet(*set, codeset);
    return set;
}

// What a terminal in `codeset` shows for the glyph of `byte`, sent with G0
// as the glyph needs.
std::string Shown(const char* codeset, const Glyph& glyph, std::string& fault) {
    StrictTerminal terminal(codeset, 1, 1);
    terminal.Play("\x1b[?7l");
    if (glyph.g0 == G0::LineDrawing) terminal.Play("\x1b(0");
    terminal.Play(std::string(reinterpret_cast<const char*>(glyph.bytes), glyph.length));
    fault = terminal.Fault();
    if (terminal.Pending()) fault = "a character cut short";
    return terminal.Text(1);
}

// The sides of a cell a box-drawing character's lines leave by; single and
// double lines alike.
enum Arm : uint8_t { Up = 1, Down = 2, Left = 4, Right = 8 };

struct BoxShape {
    char32_t glyph;
    uint8_t arms;
};

// Code page 775 has the single and the double lines, none of the mixed ones.
constexpr BoxShape BoxShapes[] = {
    {U'─', Left | Right}, {U'═', Left | Right},                   // horizontal
    {U'│', Up | Down}, {U'║', Up | Down},                         // vertical
    {U'┌', Down | Right}, {U'╔', Down | Right},                   // top left
    {U'┐', Down | Left}, {U'╗', Down | Left},                     // top right
    {U'└', Up | Right}, {U'╚', Up | Right},                       // bottom left
    {U'┘', Up | Left}, {U'╝', Up | Left},                         // bottom right
    {U'├', Up | Down | Right}, {U'╠', Up | Down | Right},         // tee right
    {U'┤', Up | Down | Left}, {U'╣', Up | Down | Left},           // tee left
    {U'┬', Down | Left | Right}, {U'╦', Down | Left | Right},     // tee down
    {U'┴', Up | Left | Right}, {U'╩', Up | Left | Right},         // tee up
    {U'┼', Up | Down | Left | Right}, {U'╬', Up | Down | Left | Right},  // cross
};

int Arms(const std::string& utf8) {
    for (const BoxShape& shape : BoxShapes) {
        if (Utf8(shape.glyph) == utf8) return shape.arms;
    }
    return -1;
}

// The sets of the table, as the locales name them.
const char* const Sets[] = {"UTF-8", Ascii, Latin1, Baltic, "KOI8-R", "EUC-JP"};

// Every glyph is one character of one cell that the set defines, sent as
// bytes the set has: ASCII never gets a byte from 80h up, Latin-1 none of
// the C1 controls 80h-9Fh; the set's own character is the glyph itself, a
// box-drawing stand-in has the glyph's shape.
TEST(CharacterSet, EveryGlyphIsOneCharacterOfTheSetShapedLikeIt) {
    for (const char* codeset : Sets) {
        SCOPED_TRACE(codeset);
        const auto set = Build(codeset);
        EXPECT_EQ(set->utf8, std::string(codeset) == "UTF-8");
        for (int byte = 0; byte < 256; ++byte) {
            SCOPED_TRACE(testing::Message() << "byte " << std::hex << byte);
            const Glyph& glyph = set->glyphs.glyphs[byte];
            ASSERT_GE(glyph.length, 1);
            ASSERT_LE(glyph.length, GlyphBytesMax);
            for (int n = 0; n < glyph.length; ++n) {
                const uint8_t sent = glyph.bytes[n];
                EXPECT_TRUE(std::string(codeset) != Ascii || sent < 0x80);
                EXPECT_TRUE(std::string(codeset) != Latin1 || sent < 0x80 || sent > 0x9F);
            }
            std::string fault;
            const std::string shown = Shown(codeset, glyph, fault);
            EXPECT_EQ(fault, "");
            const std::string own = Utf8(Cp775Glyphs[byte]);
            EXPECT_TRUE(!glyph.exact || shown == own) << shown;
            EXPECT_TRUE(glyph.g0 != G0::LineDrawing || Arms(own) < 0 || Arms(shown) == Arms(own)) << shown;
            EXPECT_TRUE(!set->utf8 || (glyph.exact && glyph.g0 == G0::Either));
        }
    }
}

// The first byte of code page 775 whose glyph `glyph` is; -1 for none.
int ByteShowing(char32_t glyph) {
    for (int byte = 0; byte < 256; ++byte) {
        if (Cp775Glyphs[byte] == glyph) return byte;
    }
    return -1;
}

// The glyphs the programs draw, as each set shows them: frames and shades
// through the line-drawing set where the set lacks them, Lithuanian letters
// as themselves or their letter without the mark, others '?'.
TEST(CharacterSet, TheProgramsGlyphsAsEachSetShowsThem) {
    struct Case {
        const char* codeset;
        const char* glyphs;  // code page 775 characters, one by one
        const char* shown;
    };
    const Case cases[] = {
        {Ascii, "ąčęėįšųūžĄČĘĖĮŠŲŪŽ", "aceeisuuzACEEISUUZ"},
        {Ascii, "äöü×", "aoux"},
        {Ascii, "┌─┐│└┘╔═╗║╚╝├┤┬┴┼╠╣╦╩╬", "┌─┐│└┘┌─┐│└┘├┤┬┴┼├┤┬┴┼"},
        {Ascii, "░▒▓█▀▄°±£·", "▒▒▒▒⎺⎽°±£·"},
        {Ascii, "☺♥¶", "???"},
        {Latin1, "ąčęėįšųūž", "aceeisuuz"},
        {Latin1, "äöüÄÖÜ×°±£·", "äöüÄÖÜ×°±£·"},
        {Latin1, "╔═╗┌─┐░", "┌─┐┌─┐▒"},
        {Baltic, "ąčęėįšųūžĄČĘĖĮŠŲŪŽ", "ąčęėįšųūžĄČĘĖĮŠŲŪŽ"},
        {Baltic, "„”’äö", "„”’äö"},
        {Baltic, "║╚╝│", "│└┘│"},
        {"UTF-8", "ąčęėįšųūž╔═╗░☺", "ąčęėįšųūž╔═╗░☺"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codeset << " " << c.glyphs);
        const auto set = Build(c.codeset);
        std::string shown;
        for (size_t at = 0, length = std::char_traits<char>::length(c.glyphs); at < length;) {
            const int byte = ByteShowing(Cp775DecodeUtf8(c.glyphs, length, at));
            ASSERT_GE(byte, 0);
            std::string fault;
            shown += Shown(c.codeset, set->glyphs.glyphs[byte], fault);
            EXPECT_EQ(fault, "");
        }
        EXPECT_EQ(shown, c.shown);
    }
}

// Only a set that needs the line-drawing set switches G0: UTF-8 never, and a
// set with all the box drawing of code page 775 only for the few others.
TEST(CharacterSet, OnlyLineDrawingGlyphsNeedASwitchOfG0) {
    EXPECT_FALSE(Utf8CharacterSet.glyphs.switchesG0);
    for (const char* codeset : {Ascii, Latin1, Baltic}) {
        const auto set = Build(codeset);
        EXPECT_TRUE(set->glyphs.switchesG0) << codeset;
        EXPECT_EQ(set->glyphs.glyphs[0x20].g0, G0::Either);  // the blank
        EXPECT_EQ(set->glyphs.glyphs[0x71].g0, G0::Ascii);  // q, a line in the line-drawing set
        EXPECT_EQ(set->glyphs.glyphs[0xC4].g0, G0::LineDrawing);  // ─
    }
    const auto koi8 = Build("KOI8-R");
    EXPECT_EQ(koi8->glyphs.glyphs[0xC4].g0, G0::Either) << "KOI8-R has its own ─";
    EXPECT_TRUE(koi8->glyphs.glyphs[0xC4].exact);
}

// The bytes `utf8` is in `codeset`, by iconv.
std::string InSet(const char* codeset, const std::string& utf8) {
    iconv_t converter = iconv_open(codeset, "UTF-8");
    std::string in = utf8;
    std::string out(utf8.size() * 4, '\0');
    char* from = in.data();
    size_t fromLeft = in.size();
    char* to = out.data();
    size_t toLeft = out.size();
    iconv(converter, &from, &fromLeft, &to, &toLeft);
    iconv_close(converter);
    EXPECT_EQ(fromLeft, 0u) << utf8 << " in " << codeset;
    out.resize(out.size() - toLeft);
    return out;
}

// The code page 775 bytes of a text of UTF-8 (all characters code page 775 has).
std::string Cp775(const std::string& utf8) {
    std::string bytes;
    for (size_t at = 0; at < utf8.size();) bytes += static_cast<char>(Cp775FromCodePoint(Cp775DecodeUtf8(utf8.data(), utf8.size(), at)));
    return bytes;
}

// A byte typed in the set is the character of the set, as code page 775's
// byte; one code page 775 lacks, a C1 control or any byte in ASCII, nothing.
TEST(CharacterSet, TypedBytesAreTheSetsCharacters) {
    struct Case {
        const char* codeset;
        std::string typed;  // UTF-8, typed in the set
    };
    const Case cases[] = {
        {Baltic, "ąčęėįšųūžĄČĘĖĮŠŲŪŽ„“äöüÄÖÜ"},
        {Latin1, "äöüÄÖÜ×°±£§¶«»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeset);
        const auto set = Build(c.codeset);
        const std::string bytes = InSet(c.codeset, c.typed);
        const std::string expected = Cp775(c.typed);
        ASSERT_EQ(bytes.size(), expected.size());
        for (size_t n = 0; n < bytes.size(); ++n) {
            EXPECT_EQ(set->typed.codes[static_cast<uint8_t>(bytes[n]) - 0x80], static_cast<uint8_t>(expected[n]))
                << "typed byte " << std::hex << (static_cast<uint8_t>(bytes[n]) + 0);
        }
    }
    const auto latin1 = Build(Latin1);
    for (int byte = 0x80; byte <= 0x9F; ++byte) EXPECT_EQ(latin1->typed.codes[byte - 0x80], TypedNothing);
    EXPECT_EQ(latin1->typed.codes[0xFE - 0x80], TypedNothing) << "þ is not in code page 775";
    const auto ascii = Build(Ascii);
    for (uint8_t code : ascii->typed.codes) EXPECT_EQ(code, TypedNothing);
    // A lead byte says how many bytes of its character follow it.
    const auto big5 = Build("BIG5");
    EXPECT_EQ(big5->typed.codes[0xA4 - 0x80], TypedLead);
    const auto eucJp = Build("EUC-JP");
    EXPECT_EQ(eucJp->typed.codes[0xA4 - 0x80], TypedLead) << "a kana: two bytes";
    EXPECT_EQ(eucJp->typed.codes[0x8E - 0x80], TypedLead) << "a half-width kana: two bytes";
    EXPECT_EQ(eucJp->typed.codes[0x8F - 0x80], TypedLead + 1) << "a kanji of the third plane: three bytes";
    const auto eucTw = Build("EUC-TW");
    EXPECT_EQ(eucTw->typed.codes[0x8E - 0x80], TypedLead + 2) << "a character of a further plane: four bytes";
}

// The bytes that may follow a lead byte are the set's own: any other ends
// the character. A set of one-byte characters has none.
TEST(CharacterSet, TrailBytesAreTheSetsOwn) {
    struct Range {
        int first;
        int last;
    };
    struct Case {
        const char* codeset;
        std::vector<Range> trails;
    };
    const Case cases[] = {
        {"EUC-JP", {{0xA1, 0xFE}}},
        {"EUC-KR", {{0xA1, 0xFE}}},
        {"BIG5", {{0x40, 0x7E}, {0xA1, 0xFE}}},
        {"SHIFT_JIS", {{0x40, 0x7E}, {0x80, 0xFC}}},
        {Latin1, {}},
        {Ascii, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeset);
        const auto set = Build(c.codeset);
        for (int byte = 0; byte < 256; ++byte) {
            const bool inRange = std::any_of(c.trails.begin(), c.trails.end(),
                                             [&](const Range& range) { return byte >= range.first && byte <= range.last; });
            EXPECT_EQ(ContinuesCharacter(set->typed, static_cast<uint8_t>(byte)), inRange)
                << "byte " << std::hex << byte;
        }
    }
}

// File names go to the system in the set, each character itself: a name
// with a character the set lacks names no file, and says where.
TEST(CharacterSet, FileNamesAreTheCharactersThemselvesInTheSet) {
    struct Case {
        const char* codeset;
        std::string name;       // UTF-8
        std::string expected;   // the bytes for the system
        size_t lacking;         // index of the first character the set lacks; the length for none
    };
    const Case cases[] = {
        {Latin1, "äö.txt", "\xE4\xF6.txt", 6},
        {Baltic, "ąžuolas.txt", "\xE0\xFEuolas.txt", 11},
        {Latin1, "dir/ėglė.txt", "dir/", 4},
        {Ascii, "plain name.txt", "plain name.txt", 14},
        {Ascii, "x─y", "x", 1},
        {"UTF-8", "ąžuolas╔.txt", "ąžuolas╔.txt", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " in " + c.codeset);
        const auto set = Build(c.codeset);
        const std::string name = Cp775(c.name);
        char out[64];
        const ByteView view{reinterpret_cast<const uint8_t*>(name.data()), name.size()};
        EXPECT_EQ(Cp775ToCharacterSet(*set, view, out, sizeof out), c.lacking);
        EXPECT_EQ(std::string(out), c.expected);
    }
    // UTF-8 names are what they always were, cut where they always were.
    uint8_t every[255];
    for (int n = 0; n < 255; ++n) every[n] = static_cast<uint8_t>(n + 1);
    for (size_t capacity : {size_t{1}, size_t{10}, size_t{200}, size_t{800}}) {
        std::vector<char> ours(capacity);
        std::vector<char> before(capacity);
        EXPECT_EQ(Cp775ToCharacterSet(Utf8CharacterSet, ByteView{every, 255}, ours.data(), capacity), 255u);
        Cp775ToUtf8(ByteView{every, 255}, before.data(), capacity);
        EXPECT_EQ(std::string(ours.data()), std::string(before.data()));
    }
}

// ---- the strict terminal itself ----------------------------------------------

// It takes what the set-up, the restore and the size notice send, and
// faults on their near misses: it knows those sequences, not their kinds.
TEST(StrictTerminalModel, KnowsTheModesAndStringsSentAndNothingNearThem) {
    struct Case {
        const char* title;
        std::string bytes;
        bool known;
    };
    const Case cases[] = {
        {"Alt mode kept, set, restored", "\x1b[?1036s\x1b[?1036h\x1b[?1036r", true},
        {"cursor light grey, BEL", "\x1b]12;rgb:aa/aa/aa\a", true},
        {"own cursor colour, BEL", "\x1b]112\a", true},
        {"own cursor colour, ST", "\x1b]112\x1b\\", true},
        {"rxvt's foreground as the cursor", "\x1b]12;15\a", true},
        {"the notice's reverse video", "\x1b[0;7m", true},
        {"Alt mode reset", "\x1b[?1036l", false},
        {"Alt mode restored, never kept", "\x1b[?1036r", false},
        {"autowrap saved", "\x1b[?7s", false},
        {"another mode", "\x1b[?1037h", false},
        {"a window title", "\x1b]0;title\a", false},
        {"OSC 112 with an argument", "\x1b]112;0\a", false},
        {"no palette colour 16", "\x1b]12;16\a", false},
        {"a colour of two parts", "\x1b]12;rgb:aa/aa\a", false},
        {"OSC cut by ESC", "\x1b]112\x1bX", false},
        {"OSC cut by a control", "\x1b]12;\x01\a", false},
        {"OSC without an end", "\x1b]12;" + std::string(80, '1'), false},
        {"underline", "\x1b[4m", false},
        {"placed again after the last column", "\x1b[?7l\x1b[1;80Hz\x1b[1;1Hy", true},
        {"written on after the last column", "\x1b[?7l\x1b[1;80Hzy", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        StrictTerminal terminal("UTF-8");
        terminal.Play(c.bytes);
        EXPECT_EQ(terminal.Fault().empty(), c.known) << terminal.Fault();
    }
}

// Taking what the diff alone sends, the terminal has autowrap off and its
// cursor nowhere until it is placed, and faults on the rest of what the
// presenter sends.
TEST(StrictTerminalModel, TakesOnlyTheDiffsBytesWhereAskedTo) {
    struct Case {
        const char* title;
        std::string bytes;
        bool known;
    };
    const Case cases[] = {
        {"placed, written, forward, CR", "\x1b[1;1Hx\x1b[2Cy\rz", true},
        {"the update bracket, the cursor hidden and shown", "\x1b[?2026h\x1b[?25l\x1b[?25h\x1b[?2026l", true},
        {"colours, blink, reverse video", "\x1b[0;97;44;5m\x1b[38;2;1;2;3;48;2;4;5;6;25;7m", true},
        {"CR after the last column", "\x1b[1;80Hz\r y", true},
        {"written before the cursor is placed", "x", false},
        {"forward from nowhere", "\x1b[C", false},
        {"CR on a row not known", "\r", false},
        {"written on after the last column", "\x1b[1;80Hzy", false},
        {"forward after the last column", "\x1b[1;80Hz\x1b[C", false},
        {"autowrap", "\x1b[?7l", false},
        {"the line-drawing set", "\x1b[1;1H\x1b(0q", false},
        {"the bell", "\a", false},
        {"the cursor colour", "\x1b]112\a", false},
        {"the screen cleared", "\x1b[2J", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        StrictTerminal terminal("UTF-8", 80, 25, Repertoire::ScreenDiff);
        terminal.Play(c.bytes);
        EXPECT_EQ(terminal.Fault().empty(), c.known) << terminal.Fault();
    }
    StrictTerminal terminal("UTF-8", 80, 25, Repertoire::ScreenDiff);
    terminal.Play("\x1b[2;3H\x1b[0;31;42;5m\xC4\x85");
    const ShownCell& cell = terminal.CellAt(2, 1);
    EXPECT_EQ(cell.glyph, U'ą');
    EXPECT_EQ(cell.foreground, IndexedColour(1));
    EXPECT_EQ(cell.background, IndexedColour(2));
    EXPECT_TRUE(cell.blink);
    EXPECT_FALSE(cell.reverse);
    EXPECT_EQ(terminal.CellAt(3, 1).foreground, UntouchedColour) << "a cell never written";
    terminal.Resize(10, 3);
    EXPECT_EQ(terminal.CellAt(2, 1).glyph, U'ą') << "what fits stays";
    EXPECT_FALSE(terminal.CursorKnown());
}

// ---- the diff in a set other than UTF-8 -------------------------------------

class LegacyScreen : public testing::Test {
protected:
    TerminalView view{};
    Cell screen[ScreenCellCount];
    std::unique_ptr<OutputBuffer> out = std::make_unique<OutputBuffer>();

    void SetUp() override { std::fill(std::begin(screen), std::end(screen), Cell{0x20, 0x07}); }

    std::string Render(const GlyphTable& glyphs, int column = 0, int row = 0) {
        out->length = 0;
        RenderScreen(view, screen, column, row, ColourMode::Standard16, *out, glyphs);
        return std::string(reinterpret_cast<const char*>(out->bytes), out->length);
    }

    void Write(int column, int row, const std::string& utf8, uint8_t attribute = 0x07) {
        const std::string bytes = Cp775(utf8);
        for (size_t n = 0; n < bytes.size(); ++n) {
            screen[row * ScreenColumns + column + static_cast<int>(n)] = Cell{static_cast<uint8_t>(bytes[n]), attribute};
        }
    }
};

// A frame with a title: the frame in line drawing, the title in ASCII, with
// one switch each way, and none needless.
TEST_F(LegacyScreen, AFrameSwitchesG0OnlyWhereTheGlyphsChange) {
    const auto set = Build(Ascii);
    ForgetView(view, 80, 25);
    StrictTerminal terminal(Ascii);
    terminal.Play("\x1b[?7l");
    terminal.Play(Render(set->glyphs));
    Write(2, 1, "╔═ Rėmelis ═╗");
    Write(2, 2, "║           ║");
    Write(2, 3, "╚═══════════╝");
    const std::string bytes = Render(set->glyphs);
    terminal.Play(bytes);
    EXPECT_EQ(terminal.Fault(), "");
    EXPECT_EQ(terminal.Text(2, 3, 15), "┌─ Remelis ─┐");
    EXPECT_EQ(terminal.Text(3, 3, 15), "│           │");
    EXPECT_EQ(terminal.Text(4, 3, 15), "└───────────┘");
    EXPECT_EQ(terminal.NeedlessG0Switches(), 0);
    // Line drawing for the corner, ASCII for the title, line drawing to the
    // end of the frame; the blanks inside it need no switch.
    EXPECT_EQ(terminal.G0Switches(), 3);
    EXPECT_TRUE(terminal.LineDrawingInG0());
    Write(4, 2, "ok");
    const std::string typed = Render(set->glyphs, 6, 2);
    EXPECT_EQ(typed, "\x1b[3;5H\x1b(Bok");
    terminal.Play(typed);
    EXPECT_EQ(terminal.Text(3, 3, 15), "│ ok        │");
}

// A cell rewritten to move the cursor is rewritten in the G0 it needs, or
// the cursor is moved another way.
TEST_F(LegacyScreen, MovesRewriteOnlyCellsOfTheSetInG0) {
    const auto set = Build(Latin1);
    ForgetView(view, 80, 25);
    StrictTerminal terminal(Latin1);
    terminal.Play("\x1b[?7l");
    Write(0, 0, "──ab");
    terminal.Play(Render(set->glyphs, 0, 0));
    Write(2, 0, "xy");
    const std::string bytes = Render(set->glyphs, 4, 0);
    EXPECT_EQ(bytes, "\x1b[2Cxy") << "G0 holds ASCII: ── is not rewritten";
    terminal.Play(bytes);
    EXPECT_EQ(terminal.Text(1, 1, 4), "──xy");
    EXPECT_EQ(terminal.Fault(), "");
}

// Random screens and edits in each set: the terminal shows every cell's
// glyph, no byte outside the set, no needless switch.
TEST_F(LegacyScreen, RandomUpdatesShowEveryGlyph) {
    for (const char* codeset : {Ascii, Latin1, Baltic}) {
        SCOPED_TRACE(codeset);
        const auto set = Build(codeset);
        std::string expected[256];
        for (int byte = 0; byte < 256; ++byte) {
            std::string fault;
            expected[byte] = Shown(codeset, set->glyphs.glyphs[byte], fault);
        }
        std::mt19937 random(775);
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        for (Cell& cell : screen) cell = Cell{static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(pick(0, 255))};
        ForgetView(view, 80, 25);
        StrictTerminal terminal(codeset);
        terminal.Play("\x1b[?7l");
        for (int round = 0; round < 40 && !HasFailure(); ++round) {
            const int column = pick(0, 79);
            const int row = pick(0, 24);
            terminal.Play(Render(set->glyphs, column, row));
            ASSERT_EQ(terminal.Fault(), "") << "round " << round;
            for (int index = 0; index < ScreenCellCount; ++index) {
                ASSERT_EQ(Utf8(terminal.At(index % 80 + 1, index / 80 + 1)), expected[screen[index].character])
                    << "round " << round << ", cell " << index;
            }
            ASSERT_EQ(Render(set->glyphs, column, row), "");
            for (int n = pick(1, 30); n > 0; --n) {
                // Runs of frame glyphs, letters and blanks, as programs draw.
                const uint8_t kinds[] = {0xC4, 0xCD, 0xB3, 'a', 0xD3, ' ', 0xB0, static_cast<uint8_t>(pick(0, 255))};
                const uint8_t character = kinds[pick(0, 7)];
                const int start = pick(0, ScreenCellCount - 1);
                for (int index = start; index < std::min(start + pick(1, 12), ScreenCellCount); ++index) {
                    screen[index] = Cell{character, static_cast<uint8_t>(pick(0, 3) == 0 ? pick(0, 255) : 0x07)};
                }
            }
        }
        EXPECT_EQ(terminal.NeedlessG0Switches(), 0);
    }
}

// The size notice of a terminal smaller than the screen, in the set: its
// glyphs are the cells', so '×' is the set's own or, in ASCII, 'x'; the
// frames above it in line drawing, G0 back to ASCII for its letters.
TEST_F(LegacyScreen, TheSizeNoticeComesOutInTheSet) {
    struct Case {
        const char* codeset;
        const char* notice;  // row 24, columns 1-39
    };
    const Case cases[] = {
        {"UTF-8", "needs 80 × 25; this terminal is 80 × 24"},
        {Latin1, "needs 80 × 25; this terminal is 80 × 24"},  // D7h
        {Baltic, "needs 80 × 25; this terminal is 80 × 24"},  // D7h
        {Ascii, "needs 80 x 25; this terminal is 80 x 24"},   // LANG=C: the transliteration
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeset);
        const auto set = Build(c.codeset);
        ForgetView(view, 80, 24);
        std::fill(std::begin(screen), std::end(screen), Cell{0xC4, 0x07});
        StrictTerminal terminal(c.codeset, 80, 24);
        terminal.Play("\x1b[?7l");
        terminal.Play(Render(set->glyphs));
        EXPECT_EQ(terminal.Fault(), "");
        EXPECT_FALSE(terminal.Pending());
        EXPECT_EQ(terminal.Text(24, 1, 39), c.notice) << terminal.Dump();
        EXPECT_EQ(terminal.Text(24, 40), std::string(41, ' '));
        std::string frame;
        for (int column = 1; column <= 80; ++column) frame += "─";
        EXPECT_EQ(terminal.Text(23), frame);
        EXPECT_EQ(terminal.NeedlessG0Switches(), 0);
        EXPECT_EQ(terminal.G0Switches(), std::string(c.codeset) == "UTF-8" ? 0 : 2);
    }
}

}  // namespace
