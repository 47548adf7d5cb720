// The set-up and the give-back, from the lists of escape_sequences.h, with
// the cursor colour's parts as the terminal allows and G0 as the character
// set needs.
#include "terminal_modes.h"

#include <cstring>

#include "escape_sequences.h"
#include "text.h"

namespace {

// rxvt's cursor colour part: OSC 12 ; n BEL, n at most two digits.
constexpr size_t RxvtColourBytesMax = SequenceLength(CursorColourOpen) + 2 + SequenceLength(StringEnd);

static_assert(SequenceLength(TerminalTakeOver) + SequenceLength(TerminalSetUp) <= SetUpBytesMax,
              "the set-up fits its bound");
static_assert(SequenceLength(G0GiveBack) + SequenceLength(TerminalGiveBack) + RxvtColourBytesMax <= RestoreBytesMax,
              "the restore fits its bound");

// Whether `sequence` of a list is sent: the cursor colour's parts only where
// the colour is taken.
bool Sent(const char* sequence, const CursorColouring& colouring) {
    const bool cursorColour = sequence == CursorLightGrey || sequence == CursorOwnColour;
    return colouring.taken || !cursorColour;
}

void AppendRxvtColour(int colour, RestoreBytes& out) {
    AppendString(out, CursorColourOpen);
    AppendDecimal(out, static_cast<uint64_t>(colour));
    AppendString(out, StringEnd);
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
    if (first) {
        for (const char* sequence : TerminalTakeOver) AppendString(out, sequence);
    }
    for (const char* sequence : TerminalSetUp) {
        if (Sent(sequence, colouring)) AppendString(out, sequence);
    }
    return out;
}

RestoreBytes MakeRestore(const CursorColouring& colouring, bool g0Switches) {
    RestoreBytes out;
    if (g0Switches) {
        for (const char* sequence : G0GiveBack) AppendString(out, sequence);
    }
    for (const char* sequence : TerminalGiveBack) {
        if (!Sent(sequence, colouring)) continue;
        AppendString(out, sequence);
        if (sequence == CursorOwnColour && colouring.rxvtColour >= 0) AppendRxvtColour(colouring.rxvtColour, out);
    }
    return out;
}
