// Terminal input bytes -> PC key codes.
//
// A pure state machine: bytes go in one at a time, in whatever pieces the
// terminal delivered them, and PC key codes come out: a character code, or 0
// followed by a scan code for a key that has no character. The state lives in
// a KeyDecoder record so that a sequence split across reads decodes the same
// as one read in a single piece. Characters are read as UTF-8, or, where the
// record holds a character set's table, in that set.
#pragma once

#include <cstdint>

struct TypedTable;

// Where a partly read sequence stands; zero-initialised means "between keys"
// and UTF-8. Escape sequences are parsed as they come, so a sequence of any
// length is followed to its end without being stored.
struct KeyDecoder {
    const TypedTable* typed = nullptr;  // the character set's table for bytes 80h-FFh; null: UTF-8
    uint8_t state = 0;         // which kind of sequence is being collected
    uint8_t introducer = 0;    // the byte after ESC that opened it: '[', 'O', ']', ...
    uint8_t length = 0;        // bytes taken since the introducer or UTF-8 lead (stops at 255)
    uint8_t bytesLeft = 0;     // still to come of a character (UTF-8 or another set's) or an X10 mouse report
    uint8_t paramIndex = 0;    // the numeric parameter that digits go to: 0 or 1
    bool odd = false;          // holds something no key sends: it will yield nothing
    bool alt = false;          // an Esc came before the sequence's own: Alt with its key
                               // (ESC ESC [ 2 0 ~ is rxvt's Alt-F9)
    uint16_t params[2] = {};   // numeric parameters so far (below 1000)
    uint32_t codePoint = 0;    // UTF-8 character being assembled
};

// The codes produced by one byte (or by a time-out). A byte can finish one
// key and start another, so a few codes may come out at once: five at most
// (Esc Esc O then a NUL byte gives Esc, Alt-O and Ctrl-@: 27 0 18h 0 03h).
struct DecodedKeys {
    uint8_t codes[6] = {};
    uint8_t count = 0;
    bool breakPressed = false;   // the break key (a 03h byte) was decoded
};

// Feeds one byte; appends what it completes to `out`.
void DecodeByte(KeyDecoder& decoder, uint8_t byte, DecodedKeys& out);

// True while the decoder holds the start of a sequence that more bytes may
// complete: the caller then waits about 50 ms before calling DecodeTimeout.
bool DecoderWaiting(const KeyDecoder& decoder);

// No byte came in time: a lone Esc becomes 27 (two of them 27 27), and Esc
// followed only by the opening byte of a sequence is that Alt key (Esc O is
// Alt-O, Esc [ Alt-[); any other unfinished sequence is dropped whole.
void DecodeTimeout(KeyDecoder& decoder, DecodedKeys& out);
