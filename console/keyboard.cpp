// GetKey: PC key codes read from the terminal in whatever pieces they come
// and queued; the screen is brought up to date only when the program would
// really have to wait, so a paste costs one update.
#include "console.h"
#include "console_state.h"
#include "runtime_error.h"
#include "terminal.h"

namespace {

bool QueueEmpty() { return Console.nextKey == Console.keys.count; }

// A read cut short by a signal, or a terminal gone: act on what it says.
void ActOn(KeyRead read) {
    if (read == KeyRead::Interrupted) {
        CheckBreak();
        if (TerminalEventWaiting(TerminalEvent::Repaint)) PresentScreen();
    } else if (read == KeyRead::Gone) {
        RuntimeError(DosError::DeviceReadFault, Location::KeyboardRead);
    }
}

// Gets at least one more code into the queue.
void FillQueue() {
    while (QueueEmpty()) {
        Console.nextKey = 0;
        KeyRead read = ReadKeys(Console.keys, KeyWait::None);
        if (read == KeyRead::Nothing) {
            PresentScreen();
            read = ReadKeys(Console.keys, KeyWait::Forever);
        }
        ActOn(read);
        CheckBreak();
    }
}

}  // namespace

uint8_t GetKey() {
    CheckBreak();
    FillQueue();
    return Console.keys.codes[Console.nextKey++];
}
