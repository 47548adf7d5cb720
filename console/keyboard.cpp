// GetKey: terminal bytes are read in whatever pieces they come, decoded into
// PC key codes and queued; the screen is brought up to date only when the
// program would really have to wait, so a paste costs one update.
#include <cstring>

#include "console.h"
#include "console_state.h"
#include "key_decoder.h"
#include "runtime_error.h"
#include "signals.h"

PendingSignals Pending{};

namespace {

// How long the rest of a sequence may take after its first byte (an Esc
// alone is only known as such when nothing follows it in this time).
constexpr int SequenceTimeoutMs = 50;
constexpr size_t QueueCapacity = 8192;
constexpr size_t ReadChunk = 1024;

struct KeyQueue {
    uint8_t codes[QueueCapacity];
    size_t head;
    size_t count;
};

KeyQueue Keys{};
KeyDecoder Decoder{};

void Enqueue(const DecodedKeys& decoded) {
    for (uint8_t i = 0; i < decoded.count; ++i) {
        Keys.codes[(Keys.head + Keys.count) % QueueCapacity] = decoded.codes[i];
        ++Keys.count;
    }
    if (decoded.breakPressed) Pending.breakPressed = 1;
}

uint8_t Dequeue() {
    const uint8_t code = Keys.codes[Keys.head];
    Keys.head = (Keys.head + 1) % QueueCapacity;
    --Keys.count;
    return code;
}

// Room for the codes of `bytes` more input bytes: one byte yields at most
// a handful of codes, so read no more than the queue can surely take.
size_t BytesThatFit() {
    const size_t room = QueueCapacity - Keys.count;
    const size_t perByte = sizeof(DecodedKeys{}.codes);
    const size_t fit = room / perByte;
    return fit < ReadChunk ? fit : ReadChunk;
}

void DecodeBytes(const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        DecodedKeys decoded;
        DecodeByte(Decoder, bytes[i], decoded);
        Enqueue(decoded);
    }
}

// The wait was cut short by a signal: act on what it said.
void ActOnSignals() {
    CheckBreak();
    if (Pending.resized || Pending.repaint) PresentScreen();
}

// Reads what the terminal has for us, waiting as long as `timeoutMs` says;
// returns false when nothing came in that time.
bool ReadInput(int timeoutMs) {
    uint8_t bytes[ReadChunk];
    size_t received = 0;
    switch (ActivePort->Read(bytes, BytesThatFit(), timeoutMs, received)) {
        case ReadStatus::Bytes:
            DecodeBytes(bytes, received);
            return true;
        case ReadStatus::TimedOut:
            return false;
        case ReadStatus::Interrupted:
            ActOnSignals();
            return true;
        case ReadStatus::Gone:
            break;
    }
    MarkTerminalGone();
    RuntimeError(DosError::DeviceReadFault, Location::KeyboardRead);
}

// Gets at least one more code into the queue.
void FillQueue() {
    while (Keys.count == 0) {
        if (DecoderWaiting(Decoder)) {
            if (!ReadInput(SequenceTimeoutMs)) {
                DecodedKeys decoded;
                DecodeTimeout(Decoder, decoded);
                Enqueue(decoded);
            }
        } else if (!ReadInput(0)) {
            PresentScreen();
            ReadInput(-1);
        }
        CheckBreak();
    }
}

}  // namespace

uint8_t GetKey() {
    CheckBreak();
    FillQueue();
    return Dequeue();
}

void ResetKeyboard() {
    Keys = KeyQueue{};
    Decoder = KeyDecoder{};
}

void DropWaitingKeys() {
    ResetKeyboard();
    if (ActivePort != nullptr && !TerminalIsGone()) ActivePort->DropInput();
}
