// The controlling terminal (/dev/tty) as a terminal port: opened on a
// descriptor of its own, in raw mode, with its size, its reads and its
// writes, and the time the writes at the end may take.
//
// Standard input and output stay the program's own, so that a redirected
// file or a pipe works as it did on the PC; the screen and the keyboard are
// always the terminal itself. Only the interrupt key keeps its terminal
// meaning (it raises SIGINT, the break); every other key arrives as a byte.
//
// The terminal is opened non-blocking, so that no write can hold the
// program: every wait for it is a ppoll that lets the signals in, and a
// signal handler's restore takes what room there is and no more.
#pragma once

#include <termios.h>

#include <cstdint>

#include "event_queue.h"
#include "terminal_port.h"

// What kept the terminal from being taken.
enum class TtyRefusal : uint8_t {
    NoTerminal,  // /dev/tty does not open, or is no terminal
    NoRawMode,   // its settings cannot be changed
};

class TtyPort final : public TerminalPort {
public:
    // Opens /dev/tty, installs the signal handlers for it and enters raw
    // mode. `events` is where the port finds the events that end its waits
    // (the signals caught are moved there first). False when the terminal
    // cannot be taken: `refusal` and `error` (the errno) say why, and its
    // settings are as they were.
    bool Open(EventQueue& events, TtyRefusal& refusal, int& error);

    ReadStatus Read(uint8_t* buffer, size_t capacity, int timeoutMs, size_t& received) override;
    WriteStatus Write(const uint8_t* bytes, size_t length) override;
    void Size(int& columns, int& rows) override;
    void DropInput() override;

    // Puts the terminal's saved settings back at once, whether or not the
    // bytes before them have got through. Safe to call more than once.
    void RestoreSettings();

    // The program is ending: from now on the writes left have a third of a
    // second in all to get through, a break or a hang-up no longer cuts
    // them short, and once the time is up nothing more is sent.
    void LimitLastWrites();

    // False when the terminal has hung up or failed (POLLHUP, POLLERR),
    // seen without waiting.
    bool StillThere() const;

private:
    int fd_ = -1;                   // our own open file description of /dev/tty, non-blocking
    struct termios saved_{};        // the settings found: restored on every way out
    struct termios raw_{};          // ours
    EventQueue* events_ = nullptr;  // what ends the waits
    bool lastWrites_ = false;       // the program is ending: writes wait until `lastWritesBy_` at most
    int64_t lastWritesBy_ = 0;      // on the monotonic clock, in nanoseconds
};
