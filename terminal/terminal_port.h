// The one seam between the console and a real terminal: the console reads
// key bytes from it and sends screen updates to it. The program uses the
// controlling terminal; tests use a scripted port and read the cell array.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ReadStatus : uint8_t {
    Bytes,        // `received` bytes were read
    TimedOut,     // nothing came within the time-out
    Interrupted,  // a signal arrived while waiting
    Gone,         // the terminal is no more (end of file, EIO, hang-up)
};

enum class WriteStatus : uint8_t {
    Written,      // every byte was taken
    Interrupted,  // a break or a hang-up came while the terminal took no more: the rest was not sent
    Gone,         // the terminal cannot take them (EIO, hang-up, or the program's last moments ran out)
};

class TerminalPort {
public:
    // Waits at most `timeoutMs` (negative: for ever, 0: not at all) for
    // bytes and reads what is there, up to `capacity`.
    virtual ReadStatus Read(uint8_t* buffer, size_t capacity, int timeoutMs, size_t& received) = 0;
    // Sends all the bytes, waiting for room as long as it takes, unless a
    // break or a hang-up comes meanwhile.
    virtual WriteStatus Write(const uint8_t* bytes, size_t length) = 0;
    // The terminal's size in cells.
    virtual void Size(int& columns, int& rows) = 0;
    // Drops the key bytes typed but not read yet.
    virtual void DropInput() = 0;

protected:
    ~TerminalPort() = default;
};
