// Terminal input bytes -> PC key codes.
//
// What terminals send and what it becomes:
//   ESC [ params final      CSI: cursor, editing and function keys; modifiers
//                           as ";m" (m - 1 = Shift 1 | Alt 2 | Ctrl 4 | Meta 8)
//                           or as the suffixes $ (Shift) ^ (Ctrl) @ (Ctrl-Shift)
//   ESC [ [ A..E            the Linux console's F1-F5
//   ESC O [params] final    SS3: application cursor keys, F1-F4, the keypad
//   ESC ] P _ ^ X ... BEL   terminal strings (replies), up to BEL or ESC \:
//                           swallowed
//   ESC [ M b x y           an X10 mouse report: swallowed
//   ESC ESC [ ... / ESC ESC O ...
//                           rxvt's Alt + the key of that sequence
//   ESC byte                Alt + the key of that byte
//   UTF-8                   the code page 775 byte of the character
//   a byte 80h-FFh of the   the same, where the locale's set is not UTF-8;
//   locale's set            a lead byte takes the rest of its character with it
// Anything else that starts like a sequence is followed to its end and
// yields nothing, so neither its stray bytes nor the keys after it are lost.
#include "key_decoder.h"

#include <cstddef>

#include "character_set.h"
#include "codepage775.h"
#include "pc_keys.h"

namespace {

// ---- the PC keys ------------------------------------------------------------

using enum PcKey;

// Modifier bits as the terminal's ";m" parameter carries them in m - 1.
enum Modifier : uint8_t { Shift = 1, Alt = 2, Ctrl = 4, Meta = 8 };

// ---- the sequences ----------------------------------------------------------

// A sequence told apart by its final byte.
struct FinalKey {
    uint8_t final;
    PcKey key;
    uint8_t implied;  // modifiers the sequence carries by itself
};

// ESC [ final, also as ESC [ 1 ; m final.
constexpr FinalKey CsiFinals[] = {
    {'A', Up, 0},           // cursor keys in normal mode
    {'B', Down, 0},         //
    {'C', Right, 0},        //
    {'D', Left, 0},         //
    {'H', Home, 0},         // Home and End of xterm-like terminals
    {'F', End, 0},          //
    {'E', Centre, 0},       // keypad centre (xterm)
    {'G', Centre, 0},       // keypad centre (Linux console)
    {'P', F1, 0},           // F1-F4 with a modifier: ESC [ 1 ; 2 P
    {'Q', F2, 0},           //
    {'R', F3, 0},           //
    {'S', F4, 0},           //
    {'Z', BackTab, 0},      // Shift-Tab
    {'a', Up, Shift},       // rxvt's Shift-arrows
    {'b', Down, Shift},     //
    {'c', Right, Shift},    //
    {'d', Left, Shift},     //
};

// ESC O final, also as ESC O m final and ESC O 1 ; m final.
constexpr FinalKey Ss3Finals[] = {
    {'P', F1, 0},           // F1-F4 of most terminals
    {'Q', F2, 0},           //
    {'R', F3, 0},           //
    {'S', F4, 0},           //
    {'A', Up, 0},           // cursor keys in application mode
    {'B', Down, 0},         //
    {'C', Right, 0},        //
    {'D', Left, 0},         //
    {'H', Home, 0},         // Home and End in application mode
    {'F', End, 0},          //
    {'E', Centre, 0},       // keypad centre
    {'a', Up, Ctrl},        // rxvt's Ctrl-arrows
    {'b', Down, Ctrl},      //
    {'c', Right, Ctrl},     //
    {'d', Left, Ctrl},      //
};

// ESC [ [ final: the Linux console's F1-F5.
constexpr FinalKey LinuxFunctionFinals[] = {
    {'A', F1, 0},  // F1
    {'B', F2, 0},  // F2
    {'C', F3, 0},  // F3
    {'D', F4, 0},  // F4
    {'E', F5, 0},  // F5
};

// ESC [ number ~ (or an rxvt suffix), also as ESC [ number ; m ~.
struct NumberKey {
    uint16_t number;
    PcKey key;
    uint8_t implied;
};

constexpr NumberKey TildeNumbers[] = {
    {1, Home, 0},       // Home (the VT keyboard's Find)
    {2, Insert, 0},     // Ins
    {3, Delete, 0},     // Del
    {4, End, 0},        // End (the VT keyboard's Select)
    {5, PageUp, 0},     // PgUp
    {6, PageDown, 0},   // PgDn
    {7, Home, 0},       // Home of rxvt
    {8, End, 0},        // End of rxvt
    {11, F1, 0},        // F1-F5 of rxvt and older xterms
    {12, F2, 0},        //
    {13, F3, 0},        //
    {14, F4, 0},        //
    {15, F5, 0},        // F5 of nearly every terminal
    {17, F6, 0},        // F6-F10: the numbers skip 16
    {18, F7, 0},        //
    {19, F8, 0},        //
    {20, F9, 0},        //
    {21, F10, 0},       //
    {23, F11, 0},       // F11 and F12 (rxvt sends them for Shift-F1/F2 as well:
    {24, F12, 0},       //   the xterm meaning wins)
    {25, F3, Shift},    // Shift-F3-F10 of rxvt and the Linux console
    {26, F4, Shift},    //
    {28, F5, Shift},    //
    {29, F6, Shift},    //
    {31, F7, Shift},    //
    {32, F8, Shift},    //
    {33, F9, Shift},    //
    {34, F10, Shift},   //
};

// Final bytes that end ESC [ number: xterm's '~' and rxvt's modifier suffixes.
struct Suffix {
    uint8_t final;
    uint8_t modifiers;
};

constexpr Suffix NumberSuffixes[] = {
    {'~', 0},             // no modifier, or one given as ";m"
    {'$', Shift},         // rxvt: Shift
    {'^', Ctrl},          // rxvt: Ctrl
    {'@', Ctrl | Shift},  // rxvt: Ctrl-Shift
};

// ESC O final of the keypad in application mode: the key's character.
struct FinalChar {
    uint8_t final;
    uint8_t character;
};

constexpr FinalChar KeypadFinals[] = {
    {'M', KeyEnter},  // Enter
    {'X', '='},  // =
    {'j', '*'},  // *
    {'k', '+'},  // +
    {'l', ','},  // ,
    {'m', '-'},  // -
    {'n', '.'},  // .
    {'o', '/'},  // /
    {'p', '0'},  // 0
    {'q', '1'},  // 1
    {'r', '2'},  // 2
    {'s', '3'},  // 3
    {'t', '4'},  // 4
    {'u', '5'},  // 5
    {'v', '6'},  // 6
    {'w', '7'},  // 7
    {'x', '8'},  // 8
    {'y', '9'},  // 9
};

// What the decoder is in the middle of.
enum State : uint8_t {
    Ground,         // between keys
    Escape,         // ESC taken
    Csi,            // ESC [ and perhaps parameters
    LinuxFunction,  // ESC [ [
    Ss3,            // ESC O and perhaps parameters
    Mouse,          // ESC [ M and some of the report's three bytes
    String,         // inside a terminal string
    StringEscape,   // ESC inside a terminal string
    Utf8,           // a UTF-8 lead byte and perhaps some continuation bytes
    Trail,          // the lead byte of a character of several in another set: its rest follows
};

// Bytes after ESC that open a longer sequence.
struct Introducer {
    uint8_t byte;
    State state;
};

constexpr Introducer Introducers[] = {
    {'[', Csi},     // control sequence
    {'O', Ss3},     // single shift 3
    {']', String},  // operating system command
    {'P', String},  // device control string
    {'_', String},  // application program command
    {'^', String},  // privacy message
    {'X', String},  // start of string
};

// Alt + a key (ESC then its byte): keys whose scan codes run in the order of
// the characters, starting at `firstScan`.
struct AltRun {
    const char* keys;
    uint8_t firstScan;
};

constexpr AltRun AltKeys[] = {
    {"qwertyuiop", 0x10},    // the top letter row
    {"asdfghjkl", 0x1E},     // the middle letter row
    {"zxcvbnm", 0x2C},       // the bottom letter row
    {"1234567890-=", 0x78},  // the digit row: Alt's own codes 78h-83h
    {"[]", 0x1A},            // brackets
    {";'`", 0x27},           // semicolon, apostrophe, back quote
    {"\\", 0x2B},            // backslash
    {",./", 0x33},           // comma, full stop, slash
    {"\r", 0x1C},            // Enter
    {"\x7f", 0x0E},          // Backspace sending DEL
    {"\b", 0x0E},            // Backspace sending BS
    {"\t", 0xA5},            // Tab
};

constexpr uint8_t Esc = 0x1B;
constexpr uint8_t Bel = 0x07;
constexpr uint16_t ParameterLimit = 1000;
constexpr uint8_t MouseReportBytes = 3;

// ---- output -----------------------------------------------------------------

// Between keys again, reading characters as before.
void Restart(KeyDecoder& decoder) {
    const TypedTable* const typed = decoder.typed;
    decoder = KeyDecoder{};
    decoder.typed = typed;
}

void Put(DecodedKeys& out, uint8_t code) {
    if (out.count < sizeof out.codes) out.codes[out.count++] = code;
}

// A key without a character: 0 and its scan code, both or neither.
void PutScan(DecodedKeys& out, uint8_t scan) {
    if (out.count + 2u > sizeof out.codes) return;
    out.codes[out.count++] = 0;
    out.codes[out.count++] = scan;
}

// The PC BIOS order: Alt wins over Ctrl, Ctrl over Shift.
void PutKey(DecodedKeys& out, PcKey key, uint8_t modifiers) {
    const PcScanCodes& codes = ScanCodesOf(key);
    uint8_t scan = codes.plain;
    if ((modifiers & (Alt | Meta)) != 0) {
        scan = codes.alt;
    } else if ((modifiers & Ctrl) != 0) {
        scan = codes.ctrl;
    } else if ((modifiers & Shift) != 0) {
        scan = codes.shift;
    }
    if (scan != 0) PutScan(out, scan);
}

// The modifiers of a ";m" parameter; 0 or 1 means none.
uint8_t ParameterModifiers(uint16_t m) {
    return m > 1 ? static_cast<uint8_t>((m - 1) & (Shift | Alt | Ctrl | Meta)) : 0;
}

// Alt when an Esc came before the sequence.
uint8_t EscapeModifiers(const KeyDecoder& sequence) {
    return sequence.alt ? Alt : 0;
}

// The row of a table for a sequence's final byte, or none.
template <typename Row, size_t N>
const Row* FindFinal(const Row (&rows)[N], uint8_t final) {
    for (const Row& row : rows) {
        if (row.final == final) return &row;
    }
    return nullptr;
}

// The Alt scan code of the key that sends `byte`; 0 for none.
uint8_t AltScanCode(uint8_t byte) {
    const uint8_t key = (byte >= 'A' && byte <= 'Z') ? static_cast<uint8_t>(byte + 'a' - 'A') : byte;
    for (const AltRun& run : AltKeys) {
        for (uint8_t i = 0; run.keys[i] != '\0'; ++i) {
            if (static_cast<uint8_t>(run.keys[i]) == key) return static_cast<uint8_t>(run.firstScan + i);
        }
    }
    return 0;
}

// ---- between keys -----------------------------------------------------------

void StartUtf8(KeyDecoder& decoder, uint8_t lead) {
    decoder.state = Utf8;
    if (lead < 0xE0) {
        decoder.bytesLeft = 1;
        decoder.codePoint = lead & 0x1Fu;
    } else if (lead < 0xF0) {
        decoder.bytesLeft = 2;
        decoder.codePoint = lead & 0x0Fu;
    } else {
        decoder.bytesLeft = 3;
        decoder.codePoint = lead & 0x07u;
    }
}

// A byte 80h-FFh in another set than UTF-8: its character's code page 775
// byte, or nothing; the lead of a character of several bytes waits for them.
void DecodeTyped(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    const uint8_t code = decoder.typed->codes[byte - 0x80];
    if (code >= TypedLead && code <= TypedLeadMost) {
        decoder.state = Trail;
        decoder.bytesLeft = static_cast<uint8_t>(code - TypedLead + 1);
    } else if (code != TypedNothing) {
        Put(out, code);
    }
}

void DecodeGround(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    if (byte >= 0x80 && decoder.typed != nullptr) {
        DecodeTyped(decoder, byte, out);
    } else if (byte >= 0x80) {
        // A UTF-8 lead byte; a stray continuation byte or a byte no character
        // starts with gives nothing.
        if (byte >= 0xC0 && byte <= 0xF7) StartUtf8(decoder, byte);
    } else if (byte == Esc) {
        decoder.state = Escape;
    } else if (byte == 0x00) {
        PutScan(out, 0x03);  // Ctrl-Space / Ctrl-@, as on the PC
    } else if (byte == KeyCtrlC) {
        out.breakPressed = true;  // the interrupt key, when it reaches us as a byte
    } else if (byte == 0x7F) {
        Put(out, KeyBackspace);  // DEL: the Backspace key of most terminals
    } else {
        Put(out, byte);  // ASCII, CR, LF, BS, Tab and the other control keys
    }
}

// ESC then `byte`, when that is not the start of a sequence: Alt + that key,
// or, for a key without an Alt code, Esc and then the key by itself.
void PutAlt(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    const uint8_t scan = AltScanCode(byte);
    if (scan != 0) {
        PutScan(out, scan);
        return;
    }
    Put(out, KeyEscape);
    DecodeGround(decoder, byte, out);
}

// An Esc before a key sequence is rxvt's Alt (Alt-F9 is ESC ESC [ 2 0 ~);
// before anything else it was Esc alone. Terminal strings never carry Alt.
void DecodeAfterEscape(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    const bool escBefore = decoder.alt;
    if (byte == Esc) {
        if (escBefore) Put(out, KeyEscape);  // of three, the first was Esc alone
        decoder.alt = true;
        return;
    }
    for (const Introducer& introducer : Introducers) {
        if (introducer.byte != byte) continue;
        const bool keySequence = introducer.state == Csi || introducer.state == Ss3;
        if (escBefore && !keySequence) Put(out, KeyEscape);
        Restart(decoder);
        decoder.state = introducer.state;
        decoder.introducer = byte;
        decoder.alt = escBefore && keySequence;
        return;
    }
    Restart(decoder);
    if (escBefore) Put(out, KeyEscape);
    PutAlt(decoder, byte, out);
}

// An introducer with nothing after it was Alt + that key, after an Esc alone
// when one came before it.
void PutLoneIntroducer(KeyDecoder& decoder, const KeyDecoder& sequence, DecodedKeys& out) {
    if (sequence.alt) Put(out, KeyEscape);
    PutAlt(decoder, sequence.introducer, out);
}

// A byte that cannot continue the sequence ends it and is decoded by itself;
// the broken sequence yields nothing, unless it was only its introducer.
void Abandon(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    const KeyDecoder sequence = decoder;
    Restart(decoder);
    if (sequence.length == 0) PutLoneIntroducer(decoder, sequence, out);
    DecodeGround(decoder, byte, out);
}

// ---- CSI and SS3 ------------------------------------------------------------

void Count(KeyDecoder& decoder) {
    if (decoder.length < 255) ++decoder.length;
}

// A parameter byte (30h-3Fh) or intermediate byte (20h-2Fh). Keys use at
// most two plain numbers below 1000; anything more makes the sequence odd.
void TakeParameter(KeyDecoder& decoder, uint8_t byte) {
    Count(decoder);
    if (byte >= '0' && byte <= '9') {
        uint16_t& param = decoder.params[decoder.paramIndex];
        param = static_cast<uint16_t>(param * 10u + (byte - '0'));
        if (param >= ParameterLimit) {
            param = 0;  // kept small so that it cannot overflow
            decoder.odd = true;
        }
    } else if (byte == ';' && decoder.paramIndex == 0) {
        decoder.paramIndex = 1;
    } else {
        decoder.odd = true;  // a third parameter, a private marker or an intermediate
    }
}

bool DigitsOnly(const KeyDecoder& decoder) {
    return decoder.length > 0 && decoder.paramIndex == 0 && !decoder.odd;
}

// The modifier of a letter-final sequence: ESC [ 1 ; m A, or none in ESC [ A.
// Returns false when the first parameter is not the default one.
bool LetterModifiers(const KeyDecoder& sequence, uint8_t& modifiers) {
    if (sequence.params[0] > 1) return false;
    modifiers = sequence.paramIndex == 1 ? ParameterModifiers(sequence.params[1]) : 0;
    return true;
}

void PutNumberKey(const KeyDecoder& sequence, uint8_t suffixModifiers, DecodedKeys& out) {
    for (const NumberKey& row : TildeNumbers) {
        if (row.number != sequence.params[0]) continue;
        const uint16_t m = sequence.paramIndex == 1 ? sequence.params[1] : 0;
        PutKey(out, row.key, row.implied | suffixModifiers | ParameterModifiers(m) | EscapeModifiers(sequence));
        return;
    }
}

void PutCsiKey(const KeyDecoder& sequence, uint8_t final, DecodedKeys& out) {
    const Suffix* suffix = FindFinal(NumberSuffixes, final);
    if (suffix != nullptr && (final == '~' || sequence.paramIndex == 0)) {
        PutNumberKey(sequence, suffix->modifiers, out);
        return;
    }
    const FinalKey* row = FindFinal(CsiFinals, final);
    uint8_t modifiers = 0;
    if (row != nullptr && LetterModifiers(sequence, modifiers)) {
        PutKey(out, row->key, row->implied | modifiers | EscapeModifiers(sequence));
    }
}

void FinishCsi(KeyDecoder& decoder, uint8_t final, DecodedKeys& out) {
    if (decoder.length == 0 && final == '[') {
        decoder.state = LinuxFunction;
        return;
    }
    if (decoder.length == 0 && final == 'M') {
        decoder.state = Mouse;
        decoder.bytesLeft = MouseReportBytes;
        return;
    }
    const KeyDecoder sequence = decoder;
    Restart(decoder);
    if (!sequence.odd) PutCsiKey(sequence, final, out);
}

void DecodeCsi(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    if ((byte >= 0x40 && byte <= 0x7E) || (byte == '$' && DigitsOnly(decoder))) {
        FinishCsi(decoder, byte, out);
    } else if (byte >= 0x20 && byte <= 0x3F) {
        TakeParameter(decoder, byte);
    } else {
        Abandon(decoder, byte, out);
    }
}

void DecodeLinuxFunction(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    const KeyDecoder sequence = decoder;
    Restart(decoder);
    if (byte < 0x40 || byte > 0x7E) {
        DecodeGround(decoder, byte, out);
        return;
    }
    const FinalKey* row = FindFinal(LinuxFunctionFinals, byte);
    if (row != nullptr) PutKey(out, row->key, row->implied | EscapeModifiers(sequence));
}

// ESC O m P (older xterms) or ESC O 1 ; m P.
bool Ss3Modifiers(const KeyDecoder& sequence, uint8_t& modifiers) {
    if (sequence.paramIndex == 0) {
        modifiers = ParameterModifiers(sequence.params[0]);
        return true;
    }
    return LetterModifiers(sequence, modifiers);
}

void FinishSs3(KeyDecoder& decoder, uint8_t final, DecodedKeys& out) {
    const KeyDecoder sequence = decoder;
    Restart(decoder);
    if (sequence.odd) return;
    const FinalChar* keypad = FindFinal(KeypadFinals, final);
    if (keypad != nullptr) {
        Put(out, keypad->character);  // a modifier does not change what the keypad types
        return;
    }
    const FinalKey* row = FindFinal(Ss3Finals, final);
    uint8_t modifiers = 0;
    if (row != nullptr && Ss3Modifiers(sequence, modifiers)) {
        PutKey(out, row->key, row->implied | modifiers | EscapeModifiers(sequence));
    }
}

void DecodeSs3(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    if (byte >= 0x40 && byte <= 0x7E) {
        FinishSs3(decoder, byte, out);
    } else if (byte >= 0x30 && byte <= 0x3F) {
        TakeParameter(decoder, byte);
    } else {
        Abandon(decoder, byte, out);
    }
}

// ---- strings, mouse reports, UTF-8 ------------------------------------------

void DecodeString(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    if (byte == Bel) {
        Restart(decoder);
    } else if (byte == Esc && decoder.length == 0) {
        Abandon(decoder, byte, out);
    } else if (byte == Esc) {
        decoder.state = StringEscape;
    } else {
        Count(decoder);
    }
}

// ESC \ ends the string; an ESC followed by anything else starts a new
// sequence, and the unfinished string is dropped.
void DecodeStringEscape(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    Restart(decoder);
    if (byte == '\\') return;
    decoder.state = Escape;
    DecodeAfterEscape(decoder, byte, out);
}

void DecodeMouse(KeyDecoder& decoder) {
    if (--decoder.bytesLeft == 0) Restart(decoder);
}

// The smallest code point of a UTF-8 form with 1, 2 or 3 continuation bytes:
// anything below is an overlong form.
constexpr uint32_t Utf8Smallest[4] = {0, 0x80, 0x800, 0x10000};

// Surrogates and values beyond U+10FFFF are in no code page, so the look-up
// refuses them too.
void PutCharacter(uint32_t codePoint, DecodedKeys& out) {
    const int byte = Cp775FromCodePoint(static_cast<char32_t>(codePoint));
    if (byte >= 0) Put(out, static_cast<uint8_t>(byte));
}

void DecodeUtf8(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    if ((byte & 0xC0) != 0x80) {
        Restart(decoder);
        DecodeGround(decoder, byte, out);
        return;
    }
    decoder.codePoint = (decoder.codePoint << 6) | (byte & 0x3Fu);
    Count(decoder);
    if (--decoder.bytesLeft > 0) return;
    const KeyDecoder character = decoder;
    Restart(decoder);
    if (character.codePoint >= Utf8Smallest[character.length]) PutCharacter(character.codePoint, out);
}

// The bytes after a lead byte belong to its character, which code page 775
// lacks; a byte the set does not allow there (a control, a blank, or in the
// EUC sets any ASCII) was not part of it: the character ends, yielding
// nothing, and the byte counts by itself.
void DecodeTrail(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    if (!ContinuesCharacter(*decoder.typed, byte)) {
        Restart(decoder);
        DecodeGround(decoder, byte, out);
    } else if (--decoder.bytesLeft == 0) {
        Restart(decoder);
    }
}

}  // namespace

void DecodeByte(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out) {
    switch (decoder.state) {
        case Escape: DecodeAfterEscape(decoder, byte, out); return;
        case Csi: DecodeCsi(decoder, byte, out); return;
        case LinuxFunction: DecodeLinuxFunction(decoder, byte, out); return;
        case Ss3: DecodeSs3(decoder, byte, out); return;
        case Mouse: DecodeMouse(decoder); return;
        case String: DecodeString(decoder, byte, out); return;
        case StringEscape: DecodeStringEscape(decoder, byte, out); return;
        case Utf8: DecodeUtf8(decoder, byte, out); return;
        case Trail: DecodeTrail(decoder, byte, out); return;
        default: DecodeGround(decoder, byte, out); return;  // between keys
    }
}

bool DecoderWaiting(const KeyDecoder& decoder) {
    return decoder.state != Ground;
}

void DecodeTimeout(KeyDecoder& decoder, DecodedKeys& out) {
    const KeyDecoder unfinished = decoder;
    Restart(decoder);
    if (unfinished.state == Escape) {
        if (unfinished.alt) Put(out, KeyEscape);
        Put(out, KeyEscape);
    } else if ((unfinished.state == Csi || unfinished.state == Ss3 || unfinished.state == String) &&
               unfinished.length == 0) {
        PutLoneIntroducer(decoder, unfinished, out);
    }
    // Anything else is dropped; an ESC inside a string is most likely the
    // first half of its terminator.
}
