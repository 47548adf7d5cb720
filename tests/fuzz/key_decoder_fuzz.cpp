// Any terminal byte stream, with pauses anywhere: the decoder never fails,
// every 0 it gives is followed by a scan code, and it gives at most two
// codes for each byte it is fed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

}  // namespace

// The first byte of each pair says whether a pause follows the second.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeyDecoder decoder{};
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
