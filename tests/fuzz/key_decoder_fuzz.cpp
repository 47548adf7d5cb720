// Any terminal byte stream, with pauses anywhere, read as UTF-8 or in
// another character set: the decoder never fails, every 0 it gives is
// followed by a scan code, and it gives at most two codes for each byte it
// is fed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "character_set.h"
#include "key_decoder.h"

namespace {

void Collect(const DecodedKeys& keys, size_t& produced, bool& awaitingScan) {
    for (uint8_t i = 0; i < keys.count; ++i) {
        awaitingScan = awaitingScan ? false : keys.codes[i] == 0;
        ++produced;
    }
    // A key without a character comes out whole, never split across calls.
    if (awaitingScan) std::abort();
}

// A set of one-byte characters, one of two-byte characters, and one of
// two- and three-byte characters.
const TypedTable* OtherSet(uint8_t which) {
    static CharacterSet sets[3]{};
    if (sets[0].glyphs.glyphs[0].length == 0) {
        BuildCharacterSet(sets[0], "ISO-8859-13");
        BuildCharacterSet(sets[1], "BIG5");
        BuildCharacterSet(sets[2], "EUC-JP");
    }
    return &sets[which % 3].typed;
}

}  // namespace

// The first byte of each pair says whether a pause follows the second; an
// odd last byte reads the stream in another set than UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeyDecoder decoder{};
    if (size % 2 == 1) decoder.typed = OtherSet(data[size - 1]);
    size_t produced = 0;
    size_t fed = 0;
    bool awaitingScan = false;
    for (size_t i = 0; i + 1 < size; i += 2) {
        DecodedKeys keys;
        DecodeByte(decoder, data[i + 1], keys);
        ++fed;
        Collect(keys, produced, awaitingScan);
        if (data[i] & 1) {
            DecodedKeys late;
            DecodeTimeout(decoder, late);
            Collect(late, produced, awaitingScan);
            if (DecoderWaiting(decoder)) std::abort();  // a time-out always ends the sequence
        }
    }
    DecodedKeys last;
    DecodeTimeout(decoder, last);
    Collect(last, produced, awaitingScan);
    if (produced > 2 * fed + 2) std::abort();
    return 0;
}
