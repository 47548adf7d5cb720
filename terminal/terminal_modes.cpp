// The set-up and the restore: the sequences of the lists in
// escape_sequences.h that each row's condition sends, with the cursor
// colour's parts as the terminal allows and G0 as the character set needs.
#include "terminal_modes.h"

#include <cstring>

#include "escape_sequences.h"

namespace {

// rxvt's cursor colour part after CursorColourOpen: n, at most two digits, and StringEnd.
constexpr size_t RxvtColourBytesMax = 2 + SequenceLength(StringEnd);

static_assert(SequenceLength(TerminalSetUp) <= SetUpBytesMax, "the set-up fits its bound");
static_assert(SequenceLength(TerminalRestore) + RxvtColourBytesMax <= RestoreBytesMax, "the restore fits its bound");

// What decides which sequences of a list are sent.
struct Occasion {
    const CursorColouring& colouring;
    bool atStart;     // the first set-up
    bool g0Switches;  // the glyphs may have left G0 in the line-drawing set
};

bool Sent(SentWhen when, const Occasion& occasion) {
    switch (when) {
        case SentWhen::Always: return true;
        case SentWhen::AtStart: return occasion.atStart;
        case SentWhen::CursorColourTaken: return occasion.colouring.taken;
        case SentWhen::RxvtForeground: return occasion.colouring.taken && occasion.colouring.rxvtColour >= 0;
        case SentWhen::G0Switches: return occasion.g0Switches;
    }
    return false;
}

template <size_t Capacity, size_t N>
void AppendSent(ByteBuffer<Capacity>& out, const ModeSequence (&list)[N], const Occasion& occasion) {
    for (const ModeSequence& sequence : list) {
        if (!Sent(sequence.when, occasion)) continue;
        AppendString(out, sequence.bytes);
        if (sequence.when == SentWhen::RxvtForeground) {
            AppendDecimal(out, static_cast<uint64_t>(occasion.colouring.rxvtColour));
            AppendString(out, StringEnd);
        }
    }
}

// The palette colour COLORFGBG gives first (the foreground), -1 for none:
// "default", or anything but a number 0-15.
int ForegroundOf(const char* colourFgBg) {
    if (colourFgBg == nullptr) return -1;
    int colour = 0;
    size_t at = 0;
    for (; at < 2 && colourFgBg[at] >= '0' && colourFgBg[at] <= '9'; ++at) {
        colour = colour * 10 + (colourFgBg[at] - '0');
    }
    const bool ended = colourFgBg[at] == ';' || colourFgBg[at] == '\0';
    return at > 0 && ended && colour <= 15 ? colour : -1;
}

}  // namespace

CursorColouring ChooseCursorColouring(const char* term, const char* colourFgBg) {
    const bool rxvt = term != nullptr && std::strncmp(term, "rxvt", 4) == 0;
    if (!rxvt) return StandardCursorColouring;
    const int foreground = ForegroundOf(colourFgBg);
    return CursorColouring{foreground >= 0, foreground};
}

SetUpBytes MakeSetUp(const CursorColouring& colouring, bool first) {
    SetUpBytes out;
    AppendSent(out, TerminalSetUp, Occasion{colouring, first, false});
    return out;
}

RestoreBytes MakeRestore(const CursorColouring& colouring, bool g0Switches) {
    RestoreBytes out;
    AppendSent(out, TerminalRestore, Occasion{colouring, false, g0Switches});
    return out;
}
