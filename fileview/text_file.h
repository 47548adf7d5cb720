// Text files read line by line: a disk file by name, the standard input, or
// the keyboard when the standard input is the terminal itself.
//
// Reading rules: a line is the bytes up to, not including, the next CR (0Dh)
// or SUB (1Ah); at most 255 are kept and the rest of that line is passed
// over. The CR is consumed together with one LF that follows it directly; a
// LF after anything else is an ordinary byte. A SUB is never consumed, so
// once reached the file stays at its end. The file is at its end when no byte
// is left or the next byte is SUB.
//
// Every operation returns DosError::None, or the DOS code of what failed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos_error.h"
#include "line_scan.h"
#include "text.h"
#include "work_progress.h"

// Bytes taken from a disk file or pipe by one read.
inline constexpr size_t TextBlockSize = size_t{1} << 20;
// Room before the block for the kept start of a line that goes on past the
// end of the block: a line never needs more than its first 255 bytes.
inline constexpr size_t TextCarrySize = 256;
// Longest line kept.
inline constexpr size_t TextLineMax = LineKeptMax;

// What the reader needs from the program that uses it, handed in when a file
// is opened: the reader itself knows no console. Every one must be set.
struct ReaderHooks {
    // Reads one line typed on the keyboard, for a standard input that is the
    // terminal itself: up to `max` bytes into `line`, how many in `length`.
    // False when the input ended there instead of the line (what was typed
    // before the end is still stored and counted).
    bool (*readTypedLine)(uint8_t* line, size_t max, size_t& length);
    // Lets the program act on what happened while the reader worked or
    // waited (a break, a terminal gone); it may end the program. It may be
    // called at any moment of the reader's work or waits; now it is called
    // between blocks and whenever a signal cuts a wait short.
    void (*checkInterrupts)();
    // Whether the standard input is the keyboard: the very terminal the
    // program's screen is on. Its lines are then typed, not read.
    bool (*inputIsKeyboard)();
    // Told before and after each operation that may work long or wait for
    // its source: opening a file by name, and counting, reading a line or
    // testing for the end on anything but the keyboard (whose wait is the
    // program's own). Meanwhile the program may watch for what the reader
    // cannot see (a terminal gone, say) by having a signal cut the reader's
    // waits short now and then: each is followed by checkInterrupts.
    void (*longWorkStarts)();
    void (*longWorkEnds)();
    // Turns the code page 775 name of a file into the bytes the system's
    // file names are in, with a NUL, at most `capacity` - 1 bytes; returns
    // the index in `name` of the first character those names cannot hold,
    // or `name.length`.
    size_t (*fileName)(ByteView name, char* out, size_t capacity);
};

enum class TextSource : uint8_t {
    None,           // never opened
    DiskFile,       // a file opened by name
    StandardInput,  // the process's standard input: a redirected file or pipe
    Keyboard,       // the standard input is the terminal: lines typed in the panel
};

// The file variable. The program keeps one as a global (it holds its
// buffer, about 1 MiB); tests allocate theirs. What it holds is the
// reader's alone: only the procedures below see inside.
class TextFile {
    friend struct TextFileAccess;  // the reader's way in, in text_file.cpp

    // Indexes are into `bytes`: the carry room, then the block the last read
    // filled. Lines are cut at the CRs the scan finds; the line being read is
    // known by where its kept bytes are and by where it would begin if all of
    // it were in the buffer, so that its length at index i is i - lineBase.
    //
    // Every field starts as zero, so that the program's global file takes no
    // room in the executable; all from `descriptor` on are set when a source
    // is taken, and mean something only while the file is open.
    struct Record {
        Text<255> name;  // as opened, code page 775; empty: standard input
        ReaderHooks hooks{};
        TextSource source = TextSource::None;  // what the buffer's bytes come from
        bool open = false;
        int descriptor = 0;
        bool sourceEnded = false;  // the source gave its last byte
        WorkProgress progress{};   // what the open and the reading have done so far, for the program to show
        // next, limit (the first SUB found, else `end`), lineBase, lastCr (0:
        // no CR has ended a line in this buffer yet)
        LineScan scan{};
        size_t end = 0;         // past the bytes in the buffer
        size_t lineStart = 0;   // kept bytes of the line being read
        size_t firstStart = 0;  // lineStart and lineBase as the buffer was filled
        int64_t firstBase = 0;
        size_t lastStart = 0;  // the last line read, while lastCr is 0
        uint64_t lastLength = 0;
        // The carry room, the block, and one byte past it that the LF test
        // after a CR at the very end reads.
        alignas(ScanBlockSize) uint8_t bytes[TextCarrySize + TextBlockSize + 1] = {};
    };
    Record record;
};

// Opens for reading the file of a code page 775 name; an empty name is the
// standard input. A disk file that is open already is closed and opened
// again from its first byte. The standard input is never closed nor rewound:
// opened again, it reads on where it stood, the bytes already in the buffer
// first. The hooks serve this file from now on.
[[nodiscard]] DosError OpenTextFile(TextFile& file, ByteView cp775Name, const ReaderHooks& hooks);

// Opens the file for reading again by the name it was last opened with.
[[nodiscard]] DosError ReopenTextFile(TextFile& file);

// Reads the next line; at the end of the file the line is empty.
[[nodiscard]] DosError ReadTextLine(TextFile& file, Text<255>& line);

// Whether no byte is left or the next byte is SUB. May wait for the source.
[[nodiscard]] DosError TextEndOfFile(TextFile& file, bool& atEnd);

// Closes a disk file; the standard input stays open underneath.
[[nodiscard]] DosError CloseTextFile(TextFile& file);

// Reads the file to its end as "while not end of file: read a line" does:
// how many lines, the longest kept length, and the last line read (left as
// it was when there is no line).
[[nodiscard]] DosError CountTextLines(TextFile& file, uint64_t& lines, uint16_t& longest, Text<255>& lastLine);

// What the file reads from: fixed when it is opened.
TextSource TextFileSource(const TextFile& file);

// What the reader has done with the file so far, kept up to date while it
// works (between its blocks and lines, and when a signal cuts a wait short,
// as checkInterrupts is called): the step, the name being opened, the
// bytes read and lines taken since the file was opened, and the size when
// the source has one (a regular file, a block device). The record stays
// where it is for as long as the file does.
const WorkProgress& TextFileProgress(const TextFile& file);
