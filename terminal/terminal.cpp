// The terminal behind the console's seam: the port it runs on, the key codes
// read from it (with the wait that tells Esc from the start of a sequence),
// the cells shown on it, and the events waiting for the program.
#include "terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "background_erase.h"
#include "character_set.h"
#include "event_queue.h"
#include "key_decoder.h"
#include "monotonic_clock.h"
#include "presenter.h"
#include "signals.h"
#include "tty_device.h"

namespace {

struct TerminalState {
    TerminalPort* port;   // null until the console starts: Tty, or a test's port
    bool gone;            // the terminal is gone (terminal.h)
    EventQueue events;    // what waits for the program to act on it
    KeyDecoder decoder;   // a sequence half read, kept between reads
    Presenter presenter;  // what the terminal shows, and the bytes on their way
    CharacterSet set;     // the terminal's character set: glyphs out, typed bytes in
};

TerminalState Terminal{};
// The controlling terminal, when the console runs on it. Apart from the rest,
// which starts as zeros and so takes no room in the program file.
TtyPort Tty;

// How long the rest of a sequence may take after its first byte (an Esc
// alone is only known as such when nothing follows it in this time).
constexpr int SequenceTimeoutMs = 50;
// Terminal bytes taken by one read.
constexpr size_t KeyReadBytes = 1024;
static_assert(KeyReadBytes * sizeof(DecodedKeys{}.codes) <= KeyBatchCapacity, "the codes of one read fit a batch");

// The longest character set name kept from a locale's name.
constexpr size_t CharacterSetNameCapacity = 64;

// Typed bytes read in the set's own way: UTF-8, or by its table.
KeyDecoder FreshDecoder() {
    KeyDecoder decoder{};
    decoder.typed = Terminal.set.utf8 ? nullptr : &Terminal.set.typed;
    return decoder;
}

// Only the controlling terminal has signals; a test's port shares none of them.
bool OnTty() { return Terminal.port == &Tty; }

// The one place the signal handlers' record is brought up to date: before
// the set-up is sent, and after each update.
void RefreshSignalRecord(const CursorColouring& colouring, int cursorColumn, int cursorRow) {
    if (OnTty()) RefreshHandlerRecord(colouring, Terminal.set.glyphs.switchesG0, cursorColumn, cursorRow);
}

// The events waiting, the signals caught so far among them.
EventQueue& Events() {
    if (OnTty()) TakeCaughtSignals(Terminal.events);
    return Terminal.events;
}

// A write the terminal did not take leaves it gone; one that a break or a
// hang-up cut short leaves its picture unknown, to be painted afresh.
bool Sent(WriteStatus status) {
    if (status == WriteStatus::Interrupted) PostEvent(Terminal.events, Event::WriteCutShort);
    if (status == WriteStatus::Gone) Terminal.gone = true;
    return status != WriteStatus::Gone;
}

bool Start(TerminalPort& port, ColourMode mode, const CursorColouring& colouring, const char* codeset,
           bool eraseFillsBackground) {
    BuildCharacterSet(Terminal.set, codeset);
    Terminal.port = &port;
    Terminal.decoder = FreshDecoder();
    Terminal.gone = false;
    RefreshSignalRecord(colouring, 0, 0);
    return Sent(StartPresenter(Terminal.presenter, port, mode, colouring, Terminal.set.glyphs, eraseFillsBackground));
}

bool TrueColourWanted() {
    const char* colourTerm = std::getenv("COLORTERM");
    return colourTerm != nullptr && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
}

bool Reachable() { return Terminal.port != nullptr && !Terminal.gone; }

void Take(const DecodedKeys& decoded, KeyBatch& keys) {
    for (uint8_t i = 0; i < decoded.count; ++i) keys.codes[keys.count++] = decoded.codes[i];
    if (decoded.breakPressed) PostEvent(Terminal.events, Event::Break);
}

void Decode(const uint8_t* bytes, size_t length, KeyBatch& keys) {
    for (size_t i = 0; i < length; ++i) {
        DecodedKeys decoded;
        DecodeByte(Terminal.decoder, bytes[i], decoded);
        Take(decoded, keys);
    }
}

Event QueuedAs(TerminalEvent event) {
    switch (event) {
        case TerminalEvent::Break: return Event::Break;
        case TerminalEvent::HangUp: return Event::HangUp;
        case TerminalEvent::Repaint: break;
    }
    return Event::PictureLost;
}

}  // namespace

TerminalOpening OpenTerminal(int& error) {
    TtyRefusal refusal{};
    if (!Tty.Open(Terminal.events, refusal, error)) {
        return refusal == TtyRefusal::NoRawMode ? TerminalOpening::NoRawMode : TerminalOpening::NoTerminal;
    }
    const ColourMode mode = TrueColourWanted() ? ColourMode::TrueColour : ColourMode::Standard16;
    const CursorColouring colouring = ChooseCursorColouring(std::getenv("TERM"), std::getenv("COLORFGBG"));
    char name[CharacterSetNameCapacity];
    const char* codeset = LocaleCharacterSet(name, sizeof name);
    const bool eraseFillsBackground = TerminalErasesInBackground(std::getenv("TERM"));
    return Start(Tty, mode, colouring, codeset, eraseFillsBackground) ? TerminalOpening::Opened
                                                                        : TerminalOpening::WriteFailed;
}

bool AttachTerminal(TerminalPort& port, const char* codeset) {
    return Start(port, ColourMode::Standard16, StandardCursorColouring, codeset, false);
}

void BeginLeaving() {
    if (OnTty()) Tty.LimitLastWrites();
    MarkLongWork(Terminal.presenter.progress, false, 0);
}

void LeaveTerminal() {
    BeginLeaving();
    if (OnTty()) StopWatch();
    if (Terminal.port != nullptr) SendRestore(Terminal.presenter, *Terminal.port, Reachable());
    if (OnTty()) Tty.RestoreSettings();
}

bool TerminalGone() { return Terminal.gone; }

bool IsThisTerminal(int fd) {
    // A descriptor opened from /dev/tty reports that node, not the terminal
    // behind it, so compare sessions: our controlling terminal is the one
    // whose session is ours.
    return isatty(fd) && tcgetsid(fd) == getsid(0);
}

bool ShowScreen(const Cell* cells, CellPoint cursor) {
    if (!Reachable()) return true;
    const bool repaint = TakeTerminalEvent(TerminalEvent::Repaint);
    if (!Sent(PresentCells(Terminal.presenter, *Terminal.port, cells, cursor, repaint))) return false;
    RefreshSignalRecord(Terminal.presenter.colouring, Terminal.presenter.view.cursorColumn,
                        Terminal.presenter.view.cursorRow);
    return true;
}

bool SoundBell() { return !Reachable() || Sent(SendBell(Terminal.presenter, *Terminal.port)); }

KeyRead ReadKeys(KeyBatch& keys, KeyWait wait) {
    keys.count = 0;
    if (Terminal.port == nullptr) return KeyRead::Gone;
    const bool midSequence = DecoderWaiting(Terminal.decoder);
    const int timeoutMs = midSequence ? SequenceTimeoutMs : wait == KeyWait::Forever ? -1 : 0;
    uint8_t bytes[KeyReadBytes];
    size_t received = 0;
    switch (Terminal.port->Read(bytes, sizeof bytes, timeoutMs, received)) {
        case ReadStatus::Bytes:
            Decode(bytes, received, keys);
            return KeyRead::Read;
        case ReadStatus::TimedOut:
            if (midSequence) {
                DecodedKeys decoded;
                DecodeTimeout(Terminal.decoder, decoded);
                Take(decoded, keys);
                return KeyRead::Read;
            }
            return KeyRead::Nothing;
        case ReadStatus::Interrupted:
            return KeyRead::Interrupted;
        case ReadStatus::Gone:
            break;
    }
    Terminal.gone = true;
    return KeyRead::Gone;
}

void DropTypedKeys() {
    Terminal.decoder = FreshDecoder();
    if (Reachable()) Terminal.port->DropInput();
}

bool TakeTerminalEvent(TerminalEvent event) {
    EventQueue& events = Events();
    if (event == TerminalEvent::Repaint) {
        const bool lost = TakeEvent(events, Event::PictureLost);
        const bool cutShort = TakeEvent(events, Event::WriteCutShort);
        return lost || cutShort;
    }
    if (!TakeEvent(events, QueuedAs(event))) return false;
    // The program acts on a hang-up by ending: from then on the terminal is
    // gone, whether it is still there or not.
    if (event == TerminalEvent::HangUp) Terminal.gone = true;
    return true;
}

bool TerminalEventWaiting(TerminalEvent event) {
    const EventQueue& events = Events();
    if (event == TerminalEvent::Repaint) {
        return EventWaiting(events, Event::PictureLost) || EventWaiting(events, Event::WriteCutShort);
    }
    return EventWaiting(events, QueuedAs(event));
}

void ReportTerminalEvent(TerminalEvent event) { PostEvent(Terminal.events, QueuedAs(event)); }

void WatchTerminal(bool on) {
    if (OnTty()) WantWatch(on);
    MarkLongWork(Terminal.presenter.progress, on, on ? MonotonicNanoseconds() : 0);
}

bool LookAtTerminal() {
    if (OnTty() && !Terminal.gone && TakeWatchTick() && !Tty.StillThere()) Terminal.gone = true;
    return !Terminal.gone;
}

void FollowWorkProgress(const WorkProgress& work) { Terminal.presenter.progress.work = &work; }

bool ShowWorkProgress() {
    const ProgressLine& line = Terminal.presenter.progress;
    if (!Reachable() || !line.working || line.work == nullptr) return !Terminal.gone;
    const int64_t now = MonotonicNanoseconds();
    return !ProgressDue(line, now) || Sent(PresentProgress(Terminal.presenter, *Terminal.port, now));
}

// Before the console starts, file names are UTF-8 as the set is.
size_t FileNameInCharacterSet(ByteView name, char* out, size_t capacity) {
    return Cp775ToCharacterSet(Terminal.port == nullptr ? Utf8CharacterSet : Terminal.set, name, out, capacity);
}
