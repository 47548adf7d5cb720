// The key decoder: terminal byte sequences in, PC key codes out.
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "character_set.h"

namespace {

using Codes = std::vector<int>;

struct Decoded {
    Codes codes;
    bool breakPressed = false;
};

void Append(const DecodedKeys& out, Decoded& result) {
    ASSERT_LE(out.count, sizeof out.codes);
    result.codes.insert(result.codes.end(), out.codes, out.codes + out.count);
    result.breakPressed = result.breakPressed || out.breakPressed;
}

// Feeds the bytes as the console does: one call per byte, each with a fresh
// output record.
Decoded Feed(KeyDecoder& decoder, const std::string& bytes) {
    Decoded result;
    for (const char byte : bytes) {
        DecodedKeys out;
        DecodeByte(decoder, static_cast<uint8_t>(byte), out);
        Append(out, result);
    }
    return result;
}

// The bytes, then nothing more for a while.
Decoded FeedThenPause(KeyDecoder& decoder, const std::string& bytes) {
    Decoded result = Feed(decoder, bytes);
    DecodedKeys out;
    DecodeTimeout(decoder, out);
    Append(out, result);
    return result;
}

// "ESC [ 1 ; 5 A" style, for failure messages.
std::string Shown(const std::string& bytes) {
    std::string shown;
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        char piece[8];
        if (byte == 0x1B) {
            std::snprintf(piece, sizeof piece, "ESC ");
        } else if (byte > 0x20 && byte < 0x7F) {
            std::snprintf(piece, sizeof piece, "%c ", byte);
        } else {
            std::snprintf(piece, sizeof piece, "%02Xh ", byte);
        }
        shown += piece;
    }
    return shown;
}

struct Row {
    std::string bytes;
    Codes codes;
};

std::string Nul() { return std::string(1, '\0'); }

// One key press each, complete once its last byte is in.
const std::vector<Row>& KeyPresses() {
    static const std::vector<Row> rows = {
        {"a", {'a'}},                    // printable ASCII as itself
        {"Z", {'Z'}},                    //
        {" ", {' '}},                    //
        {"~", {'~'}},                    //
        {"ą", {0xD0}},                   // UTF-8 of a code page 775 character: its byte
        {"Ą", {0xB5}},                   //
        {"č", {0xD1}},                   //
        {"Ž", {0xCF}},                   //
        {"ä", {0x84}},                   //
        {"─", {0xC4}},                   // box drawing
        {"║", {0xBA}},                   //
        {"„", {0xF7}},                   //
        {"€", {}},                       // not in the code page: nothing
        {"あ", {}},                      //
        {"😀", {}},                      // four bytes
        {"☺", {}},                       // a screen glyph of a control byte is no control key
        {"\r", {13}},                    // Enter
        {"\x7f", {8}},                   // Backspace as DEL
        {"\b", {8}},                     // Backspace as BS
        {"\n", {10}},                    // Ctrl-J, Ctrl-Enter
        {"\t", {9}},                     // Tab
        {"\x01", {1}},                   // Ctrl-A
        {"\x1a", {0x1A}},                // Ctrl-Z
        {"\x1f", {0x1F}},                // Ctrl-_
        {Nul(), {0, 0x03}},              // Ctrl-Space / Ctrl-@
        {"\033OP", {0, 0x3B}},           // F1-F4, SS3 form
        {"\033OQ", {0, 0x3C}},           //
        {"\033OR", {0, 0x3D}},           //
        {"\033OS", {0, 0x3E}},           //
        {"\033[11~", {0, 0x3B}},         // F1-F5, number form
        {"\033[12~", {0, 0x3C}},         //
        {"\033[13~", {0, 0x3D}},         //
        {"\033[14~", {0, 0x3E}},         //
        {"\033[15~", {0, 0x3F}},         //
        {"\033[17~", {0, 0x40}},         // F6-F10
        {"\033[18~", {0, 0x41}},         //
        {"\033[19~", {0, 0x42}},         //
        {"\033[20~", {0, 0x43}},         //
        {"\033[21~", {0, 0x44}},         //
        {"\033[23~", {0, 0x85}},         // F11, F12
        {"\033[24~", {0, 0x86}},         //
        {"\033[[A", {0, 0x3B}},          // F1-F5 of the Linux console
        {"\033[[B", {0, 0x3C}},          //
        {"\033[[C", {0, 0x3D}},          //
        {"\033[[D", {0, 0x3E}},          //
        {"\033[[E", {0, 0x3F}},          //
        {"\033[1;2P", {0, 0x54}},        // Shift-F1
        {"\033O2Q", {0, 0x55}},          // Shift-F2, older SS3 form
        {"\033O5R", {0, 0x60}},          // Ctrl-F3
        {"\033[1;3S", {0, 0x6B}},        // Alt-F4
        {"\033[15;2~", {0, 0x58}},       // Shift-F5
        {"\033[20;2~", {0, 0x5C}},       // Shift-F9, which is not F9
        {"\033[21;5~", {0, 0x67}},       // Ctrl-F10
        {"\033[23;2~", {0, 0x87}},       // Shift-F11
        {"\033[24;5~", {0, 0x8A}},       // Ctrl-F12
        {"\033[23;3~", {0, 0x8B}},       // Alt-F11
        {"\033[24;9~", {0, 0x8C}},       // Meta-F12 counts as Alt
        {"\033[17;6~", {0, 0x63}},       // Ctrl-Shift-F6: Ctrl wins
        {"\033[18;7~", {0, 0x6E}},       // Ctrl-Alt-F7: Alt wins
        {"\033[19;4~", {0, 0x6F}},       // Alt-Shift-F8: Alt wins
        {"\033[20;16~", {0, 0x70}},      // everything held with F9: Alt wins
        {"\033[25~", {0, 0x56}},         // Shift-F3-F10 of rxvt and the Linux console
        {"\033[26~", {0, 0x57}},         //
        {"\033[28~", {0, 0x58}},         //
        {"\033[29~", {0, 0x59}},         //
        {"\033[31~", {0, 0x5A}},         //
        {"\033[32~", {0, 0x5B}},         //
        {"\033[33~", {0, 0x5C}},         //
        {"\033[34~", {0, 0x5D}},         //
        {"\033[11^", {0, 0x5E}},         // rxvt Ctrl-F1
        {"\033[20^", {0, 0x66}},         // rxvt Ctrl-F9
        {"\033[15$", {0, 0x58}},         // rxvt Shift-F5
        {"\033[23$", {0, 0x87}},         // rxvt Shift-F11
        {"\033[24@", {0, 0x8A}},         // rxvt Ctrl-Shift-F12: Ctrl wins
        {"\033[25^", {0, 0x60}},         // rxvt Ctrl + Shift-F3: Ctrl-F3
        {"\033[25;3~", {0, 0x6A}},       // Alt + Shift-F3: Alt-F3
        {"\033[A", {0, 0x48}},           // cursor keys, normal mode
        {"\033[B", {0, 0x50}},           //
        {"\033[D", {0, 0x4B}},           //
        {"\033[C", {0, 0x4D}},           //
        {"\033OA", {0, 0x48}},           // cursor keys, application mode
        {"\033OB", {0, 0x50}},           //
        {"\033OD", {0, 0x4B}},           //
        {"\033OC", {0, 0x4D}},           //
        {"\033[H", {0, 0x47}},           // Home, End
        {"\033[F", {0, 0x4F}},           //
        {"\033OH", {0, 0x47}},           //
        {"\033OF", {0, 0x4F}},           //
        {"\033[1~", {0, 0x47}},          //
        {"\033[7~", {0, 0x47}},          //
        {"\033[4~", {0, 0x4F}},          //
        {"\033[8~", {0, 0x4F}},          //
        {"\033[5~", {0, 0x49}},          // PgUp, PgDn, Ins, Del
        {"\033[6~", {0, 0x51}},          //
        {"\033[2~", {0, 0x52}},          //
        {"\033[3~", {0, 0x53}},          //
        {"\033[1;5A", {0, 0x8D}},        // Ctrl + cursor keys
        {"\033[1;5B", {0, 0x91}},        //
        {"\033[1;5D", {0, 0x73}},        //
        {"\033[1;5C", {0, 0x74}},        //
        {"\033[1;5H", {0, 0x77}},        //
        {"\033[1;5F", {0, 0x75}},        //
        {"\033[5;5~", {0, 0x84}},        //
        {"\033[6;5~", {0, 0x76}},        //
        {"\033[2;5~", {0, 0x92}},        //
        {"\033[3;5~", {0, 0x93}},        //
        {"\033O5A", {0, 0x8D}},          // older SS3 form
        {"\033Oa", {0, 0x8D}},           // rxvt Ctrl-arrows
        {"\033Ob", {0, 0x91}},           //
        {"\033Oc", {0, 0x74}},           //
        {"\033Od", {0, 0x73}},           //
        {"\033[7^", {0, 0x77}},          // rxvt Ctrl-Home etc.
        {"\033[8^", {0, 0x75}},          //
        {"\033[5^", {0, 0x84}},          //
        {"\033[6^", {0, 0x76}},          //
        {"\033[2^", {0, 0x92}},          //
        {"\033[3^", {0, 0x93}},          //
        {"\033[2@", {0, 0x92}},          // rxvt Ctrl-Shift-Ins: Ctrl wins
        {"\033[1;3A", {0, 0x98}},        // Alt + cursor keys
        {"\033[1;3B", {0, 0xA0}},        //
        {"\033[1;3D", {0, 0x9B}},        //
        {"\033[1;3C", {0, 0x9D}},        //
        {"\033[1;3H", {0, 0x97}},        //
        {"\033[1;3F", {0, 0x9F}},        //
        {"\033[5;3~", {0, 0x99}},        //
        {"\033[6;3~", {0, 0xA1}},        //
        {"\033[2;3~", {0, 0xA2}},        //
        {"\033[3;3~", {0, 0xA3}},        //
        {"\033[1;2A", {0, 0x48}},        // Shift + cursor keys: the plain codes
        {"\033[a", {0, 0x48}},           // rxvt Shift-arrows
        {"\033[b", {0, 0x50}},           //
        {"\033[c", {0, 0x4D}},           //
        {"\033[d", {0, 0x4B}},           //
        {"\033[3$", {0, 0x53}},          // rxvt Shift-Del
        {"\033[5$", {0, 0x49}},          // rxvt Shift-PgUp
        {"\033[E", {0, 0x4C}},           // keypad centre
        {"\033[G", {0, 0x4C}},           //
        {"\033OE", {0, 0x4C}},           //
        {"\033[Z", {0, 0x0F}},           // Shift-Tab
        {"\033[1;5Z", {0, 0x94}},        // Ctrl-Shift-Tab: Ctrl-Tab
        {"\033[1;3Z", {0, 0xA5}},        // Alt-Shift-Tab: Alt-Tab
        {"\033OM", {13}},                // keypad in application mode
        {"\033OX", {'='}},               //
        {"\033Oj", {'*'}},               //
        {"\033Ok", {'+'}},               //
        {"\033Ol", {','}},               //
        {"\033Om", {'-'}},               //
        {"\033On", {'.'}},               //
        {"\033Oo", {'/'}},               //
        {"\033Op", {'0'}},               //
        {"\033Oq", {'1'}},               //
        {"\033Or", {'2'}},               //
        {"\033Os", {'3'}},               //
        {"\033Ot", {'4'}},               //
        {"\033Ou", {'5'}},               //
        {"\033Ov", {'6'}},               //
        {"\033Ow", {'7'}},               //
        {"\033Ox", {'8'}},               //
        {"\033Oy", {'9'}},               //
        {"\033a", {0, 0x1E}},            // Alt + letter, either case
        {"\033A", {0, 0x1E}},            //
        {"\0331", {0, 0x78}},            // Alt + digit row
        {"\0339", {0, 0x80}},            //
        {"\0330", {0, 0x81}},            //
        {"\033-", {0, 0x82}},            //
        {"\033=", {0, 0x83}},            //
        {"\033;", {0, 0x27}},            // Alt + punctuation
        {"\033'", {0, 0x28}},            //
        {"\033`", {0, 0x29}},            //
        {"\033\\", {0, 0x2B}},           //
        {"\033,", {0, 0x33}},            //
        {"\033.", {0, 0x34}},            //
        {"\033/", {0, 0x35}},            //
        {"\033\r", {0, 0x1C}},           // Alt-Enter
        {"\033\x7f", {0, 0x0E}},         // Alt-Backspace
        {"\033\b", {0, 0x0E}},           //
        {"\033\t", {0, 0xA5}},           // Alt-Tab
        {"\033!", {27, '!'}},            // Alt + a key without an Alt code: Esc, then the key
        {"\033 ", {27, ' '}},            //
        {"\033\n", {27, 10}},            //
        {"\033" + Nul(), {27, 0, 0x03}}, //
        {"\033O\r", {0, 0x18, 13}},      // Alt-O, then a key that cannot end ESC O
        {"\033O" + Nul(), {0, 0x18, 0, 0x03}},  // the most one byte gives
        {"\033[\r", {0, 0x1A, 13}},      // Alt-[, then Enter
        {"\033\033[20~", {0, 0x70}},    // rxvt's Alt: Esc before the key's own sequence (Alt-F9)
        {"\033\033[21~", {0, 0x71}},    // Alt-F10
        {"\033\033[11~", {0, 0x68}},    // Alt-F1
        {"\033\033[23~", {0, 0x8B}},    // Alt-F11 (the xterm meaning of 23)
        {"\033\033[A", {0, 0x98}},      // Alt-Up
        {"\033\033[D", {0, 0x9B}},      // Alt-Left
        {"\033\033[7~", {0, 0x97}},     // Alt-Home
        {"\033\033[6~", {0, 0xA1}},     // Alt-PgDn
        {"\033\033[3~", {0, 0xA3}},     // Alt-Del
        {"\033\033[Z", {0, 0xA5}},      // Alt-Shift-Tab: Alt-Tab
        {"\033\033[20^", {0, 0x70}},    // Alt-Ctrl-F9: Alt wins
        {"\033\033[33~", {0, 0x70}},    // Alt + Shift-F9: Alt wins
        {"\033\033Oa", {0, 0x98}},      // Alt-Ctrl-Up: Alt wins
        {"\033\033OP", {0, 0x68}},      // Alt-F1, SS3 form
        {"\033\033[1;5A", {0, 0x98}},   // Esc before xterm's Ctrl-Up: Alt wins
        {"\033\033[[A", {0, 0x68}},     // Alt + the Linux console's F1
        {"\033\033OM", {13}},           // Alt does not change what the keypad types
    };
    return rows;
}

// Several keys, or keys around broken sequences and bytes that are no key.
const std::vector<Row>& KeyRuns() {
    static const std::vector<Row> rows = {
        {"a\033[Ab", {'a', 0, 0x48, 'b'}},             // keys on both sides of a sequence
        {"\033\033\033[A", {27, 0, 0x98}},             // Esc, then Alt-Up
        {"\033\033a", {27, 0, 0x1E}},                   // Esc, then Alt-a
        {"\033\033!", {27, 27, '!'}},                  // Esc, then Esc and a key without an Alt code
        {"\033\033]0;t\a", {27}},                      // Esc, then a terminal string
        {"\033\033P1$r0m\033\\", {27}},              //
        {"\033\033[99~x", {'x'}},                      // Alt + a sequence no key sends: nothing
        {"\033\033[M #$x", {'x'}},                     // ... an X10 mouse report
        {"\033\033[1\r", {13}},                        // ... broken off
        {"\033\033[\r", {27, 0, 0x1A, 13}},             // Esc, Alt-[, then Enter
        {"\033\033O" + Nul(), {27, 0, 0x18, 0, 0x03}},  // the most one byte gives
        {"\033[\033[A", {0, 0x1A, 0, 0x48}},            // Alt-[, then a sequence
        {"\033]\033[A", {0, 0x1B, 0, 0x48}},            // Alt-], then a sequence
        {"\033[1\r", {13}},                             // a byte that breaks a sequence off
        {"\033[1;5\033[B", {0, 0x50}},                  //
        {"\033O5\x7f", {8}},                            //
        {"\033[[\r", {13}},                             //
        {"\033[[1", {'1'}},                             //
        {"\033]0;t\033[A", {0, 0x48}},                  // an unended string, then a sequence
        {"\xc4" "a", {'a'}},                            // an unended UTF-8 character
        {"\xc4\033[A", {0, 0x48}},                      //
        {"\xe2\x94" "b", {'b'}},                        //
        {"\x85" "a", {'a'}},                            // a stray continuation byte
        {"\xff" "a", {'a'}},                            // a byte no character starts with
        {"\xc0\xaf" "a", {'a'}},                        // overlong forms, consumed whole
        {"\xe0\x80\x80" "a", {'a'}},                    //
        {"\xe0\x84\x85" "a", {'a'}},                    // ą in three bytes
        {"\xf0\x80\x84\x85" "a", {'a'}},                // ą in four bytes
        {"\xed\xa0\x80" "a", {'a'}},                    // a surrogate
        {"\xf4\x90\x80\x80" "a", {'a'}},                // beyond U+10FFFF
        {"\xc5\xbe\xc4\x85", {0xD8, 0xD0}},             // two characters
        {"\033ą", {27, 0xD0}},                          // Esc, then a character
    };
    return rows;
}

// Sequences no key sends: each yields nothing, whatever comes after it.
std::vector<std::string> UnknownSequences() {
    return {
        "\033[99~",                             // an unused key number
        "\033[5A",                              // a first parameter letter keys never have
        "\033[1;2;3A",                          // three parameters
        "\033[?1;2c",                           // device attributes reply
        "\033[>0;276;0c",                       //
        "\033[?1;2$y",                          // mode reports: '$' here is no rxvt suffix
        "\033[4;1$y",                           //
        "\033[<0;10;20M",                       // SGR mouse
        "\033[<0;10;20m",                       //
        "\033[32;10;20M",                       // urxvt mouse
        "\033[M #$",                            // X10 mouse: three raw bytes
        "\033[M`\x7f\xc4",                      //
        "\033[I",                               // focus in, focus out
        "\033[O",                               //
        "\033[200~",                            // bracketed paste marks
        "\033[201~",                            //
        "\033[27;5;13~",                        // other keys with modifiers
        "\033[13;5u",                           //
        "\033[2 q",                             // an intermediate byte
        "\033[1;5^",                            // a suffix after ";m"
        "\033[[Z",                              // an unused Linux function key
        "\033Oz",                               // an unused SS3 key
        "\033O5z",                              //
        "\033O1;2;3P",                          //
        "\033]11;rgb:0000/0000/0000\a",         // colour reply ended by BEL
        "\033]11;rgb:0000/0000/0000\033\\",     // ... and by ESC backslash
        "\033]\a",                              //
        "\033P1$r0m\033\\",                     // device control string
        "\033_Gi=1;OK\033\\",                   // application program command
        "\033^privacy\a",                       // privacy message
        "\033Xsos\033\\",                       // start of string
        "\033[" + std::string(300, '1') + "~",  // longer than any buffer
        "\033[" + std::string(200, ';') + "A",  //
        "\033O" + std::string(300, '5') + "P",  //
        "\033]" + std::string(5000, 'a') + "\a",      //
        "\033P" + std::string(1000, 'q') + "\033\\",  //
    };
}

TEST(KeyDecoder, DecodesEachKeyPress) {
    for (const Row& row : KeyPresses()) {
        SCOPED_TRACE(Shown(row.bytes));
        KeyDecoder decoder;
        const Decoded decoded = Feed(decoder, row.bytes);
        EXPECT_EQ(decoded.codes, row.codes);
        EXPECT_FALSE(decoded.breakPressed);
        EXPECT_FALSE(DecoderWaiting(decoder));
    }
}

TEST(KeyDecoder, DecodesKeysAroundBrokenSequences) {
    for (const Row& row : KeyRuns()) {
        SCOPED_TRACE(Shown(row.bytes));
        KeyDecoder decoder;
        EXPECT_EQ(Feed(decoder, row.bytes).codes, row.codes);
        EXPECT_FALSE(DecoderWaiting(decoder));
    }
}

// A key press split anywhere gives nothing until its last byte, and the
// decoder says it waits, so the console never times a sequence out early.
TEST(KeyDecoder, KeyPressesGiveNothingBeforeTheirLastByte) {
    for (const Row& row : KeyPresses()) {
        for (size_t split = 1; split < row.bytes.size(); ++split) {
            SCOPED_TRACE(Shown(row.bytes) + "split after " + std::to_string(split));
            KeyDecoder decoder;
            EXPECT_TRUE(Feed(decoder, row.bytes.substr(0, split)).codes.empty());
            EXPECT_TRUE(DecoderWaiting(decoder));
            EXPECT_EQ(Feed(decoder, row.bytes.substr(split)).codes, row.codes);
        }
    }
}

// Byte by byte, each with its own output record, or all into one record.
TEST(KeyDecoder, OneByteAtATimeGivesWhatTheWholeGives) {
    std::vector<Row> rows = KeyPresses();
    rows.insert(rows.end(), KeyRuns().begin(), KeyRuns().end());
    for (const Row& row : rows) {
        SCOPED_TRACE(Shown(row.bytes));
        KeyDecoder whole;
        DecodedKeys out;
        for (const char byte : row.bytes) DecodeByte(whole, static_cast<uint8_t>(byte), out);
        KeyDecoder piecewise;
        EXPECT_EQ(Codes(out.codes, out.codes + out.count), Feed(piecewise, row.bytes).codes);
    }
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
    for (const std::string& sequence : UnknownSequences()) {
        SCOPED_TRACE(Shown(sequence.substr(0, 24)));
        KeyDecoder decoder;
        EXPECT_EQ(Feed(decoder, sequence + "x\033[Ay").codes, (Codes{'x', 0, 0x48, 'y'}));
        EXPECT_FALSE(DecoderWaiting(decoder));
    }
}

// The modifier that wins for xterm's modifier parameter m (m - 1 holds Shift
// 1, Alt 2, Ctrl 4, Meta 8) by the PC's order: Alt (or Meta) over Ctrl over
// Shift. As an index into the codes of the key alone and with Shift, Ctrl
// and Alt.
size_t Winning(int m) {
    const int bits = m - 1;
    if (bits & (2 | 8)) return 3;  // Alt
    if (bits & 4) return 2;        // Ctrl
    if (bits & 1) return 1;        // Shift
    return 0;
}

// Each of the 16 values of m gives what the key gives with its winning
// modifier alone, and each modifier gives a code of its own (Shift none on
// the cursor keys). Which code each is, key by key, is checked against the
// terminfo entries in terminfo_keys_test.
TEST(KeyDecoder, EveryModifierParameterGivesTheWinningModifiersCode) {
    struct ModifiedForm {
        std::string prefix, suffix;  // the sequence is prefix m suffix
        bool shiftCounts;            // false: Shift gives the key's plain code
    };
    const ModifiedForm forms[] = {
        {"\033[1;", "P", true},    // F1
        {"\033O", "Q", true},      // F2, older SS3 form
        {"\033[1;", "R", true},    // F3
        {"\033[1;", "S", true},    // F4
        {"\033[11;", "~", true},   // F1, number form
        {"\033[15;", "~", true},   // F5
        {"\033[17;", "~", true},   // F6
        {"\033[18;", "~", true},   // F7
        {"\033[19;", "~", true},   // F8
        {"\033[20;", "~", true},   // F9
        {"\033[21;", "~", true},   // F10
        {"\033[23;", "~", true},   // F11
        {"\033[24;", "~", true},   // F12
        {"\033[1;", "A", false},   // Up
        {"\033[1;", "B", false},   // Down
        {"\033[1;", "D", false},   // Left
        {"\033[1;", "C", false},   // Right
        {"\033[1;", "H", false},   // Home
        {"\033[1;", "F", false},   // End
        {"\033[5;", "~", false},   // PgUp
        {"\033[6;", "~", false},   // PgDn
        {"\033[2;", "~", false},   // Ins
        {"\033[3;", "~", false},   // Del
    };
    for (const ModifiedForm& form : forms) {
        const auto decode = [&](int m) {
            KeyDecoder decoder;
            return Feed(decoder, form.prefix + std::to_string(m) + form.suffix).codes;
        };
        const Codes alone[4] = {decode(1), decode(2), decode(5), decode(3)};  // none, Shift, Ctrl, Alt
        SCOPED_TRACE(Shown(form.prefix + "m" + form.suffix));
        // m = 1 is the key as sent without a parameter: ESC [ A, ESC [ 15 ~, ESC O Q.
        std::string bare = form.prefix.back() == ';' ? form.prefix.substr(0, form.prefix.size() - 1) : form.prefix;
        if (bare == "\033[1") bare = "\033[";
        KeyDecoder decoder;
        EXPECT_EQ(Feed(decoder, bare + form.suffix).codes, alone[0]);
        for (const Codes& codes : alone) {
            ASSERT_EQ(codes.size(), 2u);
            EXPECT_EQ(codes[0], 0);
        }
        EXPECT_EQ(alone[1] != alone[0], form.shiftCounts);
        EXPECT_NE(alone[2], alone[0]);
        EXPECT_NE(alone[2], alone[1]);
        EXPECT_NE(alone[3], alone[0]);
        EXPECT_NE(alone[3], alone[1]);
        EXPECT_NE(alone[3], alone[2]);
        for (int m = 1; m <= 16; ++m) EXPECT_EQ(decode(m), alone[Winning(m)]) << "m = " << m;
    }
}

TEST(KeyDecoder, AltLettersInEitherCase) {
    const struct {
        const char* letters;
        int firstScan;
    } rows[] = {
        {"qwertyuiop", 0x10},  // the letter rows of the PC keyboard
        {"asdfghjkl", 0x1E},   //
        {"zxcvbnm", 0x2C},     //
    };
    for (const auto& row : rows) {
        for (int i = 0; row.letters[i] != '\0'; ++i) {
            const char letter = row.letters[i];
            for (const char typed : {letter, static_cast<char>(letter - 'a' + 'A')}) {
                SCOPED_TRACE(std::string("Alt-") + typed);
                KeyDecoder decoder;
                // ESC O, ESC P and ESC X open sequences: they are Alt keys once nothing follows.
                EXPECT_EQ(FeedThenPause(decoder, std::string("\033") + typed).codes,
                          (Codes{0, row.firstScan + i}));
            }
        }
    }
}

TEST(KeyDecoder, PauseEndsWhatIsUnfinished) {
    const Row rows[] = {
        {"\033", {27}},                    // Esc alone
        {"\033\033", {27, 27}},            // Esc twice
        {"\033\033\033", {27, 27, 27}},    // Esc three times
        {"\033\033[", {27, 0, 0x1A}},      // Esc, then Alt-[
        {"\033\033O", {27, 0, 0x18}},      // Esc, then Alt-O
        {"\033\033]", {27, 0, 0x1B}},      // Esc, then Alt-]
        {"\033\033[2", {}},               // Alt + an unfinished sequence: dropped
        {"a\033", {'a', 27}},              //
        {"\033O", {0, 0x18}},              // Alt-O
        {"\033[", {0, 0x1A}},              // Alt-[
        {"\033]", {0, 0x1B}},              // Alt-]
        {"\033P", {0, 0x19}},              // Alt-P
        {"\033X", {0, 0x2D}},              // Alt-X
        {"\033_", {27, '_'}},              // Esc, then '_'
        {"\033[1;", {}},                   // unfinished sequences: dropped
        {"\033[1;5", {}},                  //
        {"\033[15", {}},                   //
        {"\033O5", {}},                    //
        {"\033[[", {}},                    //
        {"\033[M", {}},                    //
        {"\033[M a", {}},                  //
        {"\033]0;title", {}},              //
        {"\033]0;title\033", {}},          //
        {"\xc4", {}},                      // unfinished UTF-8
        {"\xe2\x94", {}},                  //
        {"\xf0\x9f\x98", {}},              //
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Shown(row.bytes));
        KeyDecoder decoder;
        Feed(decoder, row.bytes);
        EXPECT_TRUE(DecoderWaiting(decoder));
        KeyDecoder paused;
        EXPECT_EQ(FeedThenPause(paused, row.bytes).codes, row.codes);
        EXPECT_FALSE(DecoderWaiting(paused));
        EXPECT_EQ(Feed(paused, "\033[A").codes, (Codes{0, 0x48}));
    }
}

TEST(KeyDecoder, PauseBetweenKeysGivesNothing) {
    KeyDecoder decoder;
    EXPECT_FALSE(DecoderWaiting(decoder));
    EXPECT_EQ(FeedThenPause(decoder, "\033[A").codes, (Codes{0, 0x48}));
    EXPECT_FALSE(DecoderWaiting(decoder));
}

TEST(KeyDecoder, InterruptByteIsTheBreak) {
    const Row rows[] = {
        {"\x03", {}},           // the break alone
        {"a\x03" "b", {'a', 'b'}},  // keys around it are kept
        {"\033\x03", {27}},     // Esc, then the break
        {"\033\033\x03", {27, 27}},  // Esc twice, then the break
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Shown(row.bytes));
        KeyDecoder decoder;
        const Decoded decoded = Feed(decoder, row.bytes);
        EXPECT_EQ(decoded.codes, row.codes);
        EXPECT_TRUE(decoded.breakPressed);
    }
    KeyDecoder decoder;
    EXPECT_FALSE(Feed(decoder, "\033[A\r").breakPressed);
}

// A record that is already nearly full takes no half key.
TEST(KeyDecoder, FullOutputRecordTakesNoHalfKey) {
    KeyDecoder decoder;
    DecodedKeys out;
    for (const char byte : std::string("abcde\033OP")) DecodeByte(decoder, static_cast<uint8_t>(byte), out);
    EXPECT_EQ(Codes(out.codes, out.codes + out.count), (Codes{'a', 'b', 'c', 'd', 'e'}));
    DecodeByte(decoder, 'f', out);
    DecodeByte(decoder, 'g', out);
    EXPECT_EQ(Codes(out.codes, out.codes + out.count), (Codes{'a', 'b', 'c', 'd', 'e', 'f'}));
}

// Random input never leaves half a key in one call or more codes than fit,
// and a pause always brings the decoder back between keys.
TEST(KeyDecoder, RandomInputKeepsTheDecoderSound) {
    const std::string alphabet = std::string("\033\033\033[[O]P_^X\\;;0123456789~$^@ABCDEFHMPQRSZabcdjmuy \a\r\x7f") +
                                 Nul() + "\x03\x80\x85\xbf\xc4\xc5\xe2\xf0\xf4\xff";
    std::mt19937 random(775);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> pause(0, 40);
    KeyDecoder decoder;
    for (int i = 0; i < 200000; ++i) {
        DecodedKeys out;
        if (pause(random) == 0) {
            DecodeTimeout(decoder, out);
            ASSERT_FALSE(DecoderWaiting(decoder));
        } else {
            DecodeByte(decoder, static_cast<uint8_t>(alphabet[pick(random)]), out);
        }
        ASSERT_LE(out.count, sizeof out.codes);
        for (uint8_t n = 0; n < out.count; ++n) {
            if (out.codes[n] != 0) continue;
            ++n;
            ASSERT_LT(n, out.count) << "a 0 without its scan code";
        }
    }
    DecodedKeys out;
    DecodeTimeout(decoder, out);
    EXPECT_EQ(Feed(decoder, "\033[A").codes, (Codes{0, 0x48}));
}

// In a character set other than UTF-8, a byte from 80h up is the set's
// character: its code page 775 byte, or nothing; the table stays with the
// decoder through every sequence, pause and piece.
TEST(KeyDecoder, CharactersOfAnotherSetArriveAsTheirCodePage775Bytes) {
    CharacterSet baltic{};
    BuildCharacterSet(baltic, "ISO-8859-13");
    const Row rows[] = {
        {"\xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE", {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8}},  // ą č ę ė į š ų ū ž
        {"\xC0\xC8\xC6\xCB\xC1\xD0\xD8\xDB\xDE", {0xB5, 0xB6, 0xB7, 0xB8, 0xBD, 0xBE, 0xC6, 0xC7, 0xCF}},  // Ą Č Ę Ė Į Š Ų Ū Ž
        {"\xE4\xF6\xFC\xA5", {0x84, 0x94, 0x81, 0xF7}},  // ä ö ü „
        {"\xC4\x85", {0x8E}},                               // UTF-8's ą is Ä and a C1 control here
        {"\x80\x9F", {}},                                   // C1 controls: nothing
        {"ab\r", {'a', 'b', 13}},                            // ASCII as ever
        {"\033[A\xE0", {0, 0x48, 0xD0}},                     // after a sequence, the set still
        {"\033\xE0", {27, 0xD0}},                            // Esc, then the letter
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Shown(row.bytes));
        KeyDecoder whole{};
        whole.typed = &baltic.typed;
        EXPECT_EQ(FeedThenPause(whole, row.bytes).codes, row.codes);
        KeyDecoder pieces{};
        pieces.typed = &baltic.typed;
        Codes codes;
        for (const char byte : row.bytes) {
            const Decoded decoded = FeedThenPause(pieces, std::string(1, byte));
            codes.insert(codes.end(), decoded.codes.begin(), decoded.codes.end());
        }
        if (row.bytes.find('\033') == std::string::npos) {
            EXPECT_EQ(codes, row.codes) << "one byte at a time, with pauses";
        }
        EXPECT_EQ(FeedThenPause(pieces, "\xE0").codes, (Codes{0xD0})) << "the table kept";
    }
}

// In a set of several-byte characters, the byte after a lead byte is part of
// its character, even where it looks like ASCII, when the set allows it
// there; a control byte, or a byte the set does not allow, is not.
TEST(KeyDecoder, AnotherSetsSeveralByteCharactersGiveNothing) {
    CharacterSet big5{};
    BuildCharacterSet(big5, "BIG5");
    CharacterSet eucJp{};  // characters of two and of three bytes
    BuildCharacterSet(eucJp, "EUC-JP");
    struct SetRow {
        const CharacterSet& set;
        Row row;
    };
    const SetRow rows[] = {
        {big5, {"\xA4\x41" "b", {'b'}}},          // a character ending in 41h, then b
        {big5, {"\xA4\033[A", {0, 0x48}}},        // a lead byte cut short by a key
        {big5, {"\xA4\r", {13}}},                 //
        {eucJp, {"\xA4\xA2" "b", {'b'}}},         // a kana
        {eucJp, {"\x8F\xB0\xA1" "b", {'b'}}},    // a kanji of the third plane
        {eucJp, {"\x8F\xB0\r", {13}}},           // cut short by a key
        // A byte the set never has after a lead ends the character and
        // counts by itself.
        {eucJp, {"\xA4" "a.txt", {'a', '.', 't', 'x', 't'}}},  // EUC's trail bytes are A1h-FEh: no ASCII
        {eucJp, {"\x8F\xB0" "a", {'a'}}},      // the third byte of a kanji
        {eucJp, {"\x8E" "0", {'0'}}},            // a half-width kana's
        {big5, {"\xA4" "1b", {'1', 'b'}}},       // Big5's are 40h-7Eh and A1h-FEh
        {big5, {"\xA4\xA4" "b", {'b'}}},         // a byte that leads may also continue
    };
    for (const SetRow& each : rows) {
        SCOPED_TRACE(Shown(each.row.bytes));
        KeyDecoder decoder{};
        decoder.typed = &each.set.typed;
        EXPECT_EQ(FeedThenPause(decoder, each.row.bytes).codes, each.row.codes);
    }
    KeyDecoder decoder{};
    decoder.typed = &big5.typed;
    EXPECT_EQ(Feed(decoder, "\xA4").codes, Codes{});
    EXPECT_TRUE(DecoderWaiting(decoder));
    EXPECT_EQ(FeedThenPause(decoder, "").codes, Codes{});
    EXPECT_EQ(Feed(decoder, "A").codes, (Codes{'A'})) << "a pause drops the lead byte";
}

}  // namespace
