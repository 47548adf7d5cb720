// What real terminals send, through the key decoder. The tables in
// tests/fixtures/keys were recorded by tools/record-keys: each key pressed
// with xdotool in xterm, urxvt and konsole under Xvfb, the bytes each
// terminal sent written down. Every recording must decode to the PC key
// codes of the key it stands for, whether its bytes come in one piece or one
// at a time, and leave the key after it alone.
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Codes = std::vector<int>;

struct Recording {
    std::string terminal;
    std::string key;    // xdotool's name: modifiers first, "ctrl+shift+F9"
    std::string bytes;  // what the terminal sent; empty when it kept the key
};

constexpr const char* Terminals[] = {"xterm", "urxvt", "konsole"};

std::string BytesFromHex(const std::string& hex) {
    std::string bytes;
    std::istringstream pairs(hex);
    for (std::string pair; pairs >> pair;) bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
    return bytes;
}

// A table's rows; lines starting with '#' and the column names are skipped.
std::vector<Recording> Load(const std::string& terminal) {
    std::ifstream table(std::string(KEY_FIXTURES) + "/" + terminal + ".tsv");
    std::vector<Recording> rows;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#' || line.rfind("terminal\t", 0) == 0) continue;
        std::istringstream columns(line);
        Recording row;
        std::string hex;
        std::getline(columns, row.terminal, '\t');
        std::getline(columns, row.key, '\t');
        std::getline(columns, hex);
        row.bytes = BytesFromHex(hex);
        rows.push_back(row);
    }
    return rows;
}

const std::vector<Recording>& All() {
    static const std::vector<Recording> rows = [] {
        std::vector<Recording> all;
        for (const char* terminal : Terminals) {
            const std::vector<Recording> rows = Load(terminal);
            all.insert(all.end(), rows.begin(), rows.end());
        }
        return all;
    }();
    return rows;
}

// ---- the PC keyboard --------------------------------------------------------

// The codes the PC gives for a key alone and with Shift, Ctrl or Alt held
// (with several, Alt wins over Ctrl and Ctrl over Shift).
struct PcKey {
    const char* name;  // xdotool's key name
    Codes plain, shift, ctrl, alt;
};

const PcKey PcKeys[] = {
    {"F1", {0, 0x3B}, {0, 0x54}, {0, 0x5E}, {0, 0x68}},
    {"F2", {0, 0x3C}, {0, 0x55}, {0, 0x5F}, {0, 0x69}},
    {"F3", {0, 0x3D}, {0, 0x56}, {0, 0x60}, {0, 0x6A}},
    {"F4", {0, 0x3E}, {0, 0x57}, {0, 0x61}, {0, 0x6B}},
    {"F5", {0, 0x3F}, {0, 0x58}, {0, 0x62}, {0, 0x6C}},
    {"F6", {0, 0x40}, {0, 0x59}, {0, 0x63}, {0, 0x6D}},
    {"F7", {0, 0x41}, {0, 0x5A}, {0, 0x64}, {0, 0x6E}},
    {"F8", {0, 0x42}, {0, 0x5B}, {0, 0x65}, {0, 0x6F}},
    {"F9", {0, 0x43}, {0, 0x5C}, {0, 0x66}, {0, 0x70}},
    {"F10", {0, 0x44}, {0, 0x5D}, {0, 0x67}, {0, 0x71}},
    {"F11", {0, 0x85}, {0, 0x87}, {0, 0x89}, {0, 0x8B}},
    {"F12", {0, 0x86}, {0, 0x88}, {0, 0x8A}, {0, 0x8C}},
    {"Up", {0, 0x48}, {0, 0x48}, {0, 0x8D}, {0, 0x98}},      // Shift leaves the cursor keys as they are
    {"Down", {0, 0x50}, {0, 0x50}, {0, 0x91}, {0, 0xA0}},    //
    {"Left", {0, 0x4B}, {0, 0x4B}, {0, 0x73}, {0, 0x9B}},    //
    {"Right", {0, 0x4D}, {0, 0x4D}, {0, 0x74}, {0, 0x9D}},   //
    {"Home", {0, 0x47}, {0, 0x47}, {0, 0x77}, {0, 0x97}},    //
    {"End", {0, 0x4F}, {0, 0x4F}, {0, 0x75}, {0, 0x9F}},     //
    {"Prior", {0, 0x49}, {0, 0x49}, {0, 0x84}, {0, 0x99}},   // PgUp
    {"Next", {0, 0x51}, {0, 0x51}, {0, 0x76}, {0, 0xA1}},    // PgDn
    {"Insert", {0, 0x52}, {0, 0x52}, {0, 0x92}, {0, 0xA2}},  //
    {"Delete", {0, 0x53}, {0, 0x53}, {0, 0x93}, {0, 0xA3}},  //
    {"Tab", {9}, {0, 0x0F}, {0, 0x94}, {0, 0xA5}},
    {"BackSpace", {8}, {8}, {0x7F}, {0, 0x0E}},
    {"Return", {13}, {13}, {10}, {0, 0x1C}},
    {"Escape", {27}, {27}, {27}, {0, 0x01}},
};

struct KeyName {
    const PcKey* key = nullptr;  // none for a name this table lacks
    bool shift = false, ctrl = false, alt = false;
    int Modifiers() const { return shift + ctrl + alt; }
};

KeyName Parse(const std::string& name) {
    KeyName parsed;
    std::string rest = name;
    for (size_t plus; (plus = rest.find('+')) != std::string::npos; rest = rest.substr(plus + 1)) {
        const std::string modifier = rest.substr(0, plus);
        parsed.shift = parsed.shift || modifier == "shift";
        parsed.ctrl = parsed.ctrl || modifier == "ctrl";
        parsed.alt = parsed.alt || modifier == "alt";
    }
    for (const PcKey& key : PcKeys) {
        if (rest == key.name) parsed.key = &key;
    }
    return parsed;
}

Codes PcCodes(const KeyName& name) {
    if (name.alt) return name.key->alt;
    if (name.ctrl) return name.key->ctrl;
    if (name.shift) return name.key->shift;
    return name.key->plain;
}

// ---- what a recording stands for --------------------------------------------

// Bytes that the decoder reads otherwise than as the PC key, on purpose.
struct Reading {
    std::string bytes;
    Codes codes;
};

const std::vector<Reading>& OwnReadings() {
    static const std::vector<Reading> rows = {
        // BS is Backspace, as many terminals' Backspace sends it, so Ctrl-Backspace
        // (7Fh on the PC) reads as Backspace.
        {"\b", {8}},
        // Alt-Esc (0, 01h on the PC) sends what Esc pressed twice in a row
        // sends (a held Esc repeats faster than the wait for a sequence):
        // two Escs.
        {"\033\033", {27, 27}},
        // Stock xterm's Alt sets the eighth bit of a key with a character:
        // Alt-Tab, Alt-Backspace and Alt-Esc arrive as U+0089, U+00FF and
        // U+009B, characters code page 775 lacks, so they give nothing.
        {"\xc2\x89", {}},
        {"\xc3\xbf", {}},
        {"\xc2\x9b", {}},
    };
    return rows;
}

// The key a recording stands for: the key xterm sends those bytes for where
// xterm sends them (where terminals disagree, the xterm meaning wins), or
// else the key with the fewest modifiers that sends them in this terminal
// (urxvt's Ctrl-F11 and Ctrl-Shift-F1 are both ESC [ 2 3 ^).
std::string Meaning(const Recording& recording) {
    std::string best;
    for (const char* terminal : {"xterm", recording.terminal.c_str()}) {
        for (const Recording& other : All()) {
            if (other.terminal != terminal || other.bytes != recording.bytes) continue;
            if (best.empty() || Parse(other.key).Modifiers() < Parse(best).Modifiers()) best = other.key;
        }
        if (!best.empty()) return best;
    }
    return recording.key;
}

Codes Expected(const Recording& recording) {
    for (const Reading& reading : OwnReadings()) {
        if (reading.bytes == recording.bytes) return reading.codes;
    }
    return PcCodes(Parse(Meaning(recording)));
}

// ---- decoding ---------------------------------------------------------------

void Append(const DecodedKeys& out, Codes& codes) {
    codes.insert(codes.end(), out.codes, out.codes + out.count);
}

// The bytes, and then a pause if the decoder waits for more.
void Finish(KeyDecoder& decoder, Codes& codes) {
    if (!DecoderWaiting(decoder)) return;
    DecodedKeys out;
    DecodeTimeout(decoder, out);
    Append(out, codes);
}

// As one read delivers them: every byte into one output record.
Codes DecodeWhole(KeyDecoder& decoder, const std::string& bytes) {
    DecodedKeys out;
    for (const char byte : bytes) DecodeByte(decoder, static_cast<uint8_t>(byte), out);
    Codes codes;
    Append(out, codes);
    Finish(decoder, codes);
    return codes;
}

// One byte at a time, each with its own output record.
Codes DecodeBytewise(KeyDecoder& decoder, const std::string& bytes) {
    Codes codes;
    for (const char byte : bytes) {
        DecodedKeys out;
        DecodeByte(decoder, static_cast<uint8_t>(byte), out);
        Append(out, codes);
    }
    Finish(decoder, codes);
    return codes;
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (const char byte : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, " %02x", static_cast<unsigned char>(byte));
        hex += pair;
    }
    return hex;
}

std::string Trace(const Recording& recording) {
    return recording.terminal + " " + recording.key + " (" + Meaning(recording) + "):" + Hex(recording.bytes);
}

TEST(RecordedKeys, EveryTerminalsTableIsThereAndNamesKnownKeys) {
    for (const char* terminal : Terminals) {
        SCOPED_TRACE(terminal);
        const std::vector<Recording> rows = Load(terminal);
        EXPECT_EQ(rows.size(), 126u);
        size_t sent = 0;
        for (const Recording& row : rows) {
            EXPECT_EQ(row.terminal, terminal);
            EXPECT_NE(Parse(row.key).key, nullptr) << row.key;
            if (!row.bytes.empty()) ++sent;
        }
        EXPECT_GE(sent * 4, rows.size() * 3) << "most keys reach the program";
    }
}

TEST(RecordedKeys, DecodeToThePcKeyTheyStandFor) {
    for (const Recording& recording : All()) {
        if (recording.bytes.empty()) continue;  // the terminal kept the key
        SCOPED_TRACE(Trace(recording));
        KeyDecoder whole;
        EXPECT_EQ(DecodeWhole(whole, recording.bytes), Expected(recording));
        EXPECT_FALSE(DecoderWaiting(whole));
        KeyDecoder bytewise;
        EXPECT_EQ(DecodeBytewise(bytewise, recording.bytes), Expected(recording));
    }
}

// A sequence swallowed whole leaves the next key alone, whether it follows at
// once or after a pause, and so does one that decodes.
TEST(RecordedKeys, LeaveTheNextKeysAlone) {
    for (const Recording& recording : All()) {
        if (recording.bytes.empty()) continue;
        SCOPED_TRACE(Trace(recording));
        KeyDecoder decoder;
        Codes codes = DecodeBytewise(decoder, recording.bytes);
        const Codes next = DecodeBytewise(decoder, "x\033[Ay");
        codes.insert(codes.end(), next.begin(), next.end());
        Codes expected = Expected(recording);
        expected.insert(expected.end(), {'x', 0, 0x48, 'y'});
        EXPECT_EQ(codes, expected);
    }
}

}  // namespace
