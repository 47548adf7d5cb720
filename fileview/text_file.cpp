// Text file reading: block reads of up to 1 MiB into the file's one buffer,
// cut into lines by the line scan, which also finds the SUB that ends a file.
// Reading a line and counting them all go through the same scan (TakeLines):
// counting is reading without copying. Here: what goes on between the scans,
// keeping a line's start across a refill, the end of the file, typed lines,
// opening and closing.
#include "text_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>  // BLKGETSIZE64: the size of a block device
#endif

#include "file_errors.h"

// The reader's way into a TextFile: the only one.
struct TextFileAccess {
    using Record = TextFile::Record;
    static Record& Of(TextFile& file) { return file.record; }
    static const Record& Of(const TextFile& file) { return file.record; }
};

namespace {

using FileRecord = TextFileAccess::Record;

constexpr uint8_t CarriageReturn = 0x0D;
constexpr uint8_t LineFeed = 0x0A;
constexpr uint8_t EndOfText = 0x1A;  // SUB

static_assert(TextCarrySize % ScanBlockSize == 0 && TextBlockSize % ScanBlockSize == 0,
              "scan blocks tile the buffer's block exactly");
static_assert(TextCarrySize >= TextLineMax, "the carry room holds a kept line");
static_assert(TextCarrySize > 0, "no CR is at index 0, which stands for none");

// Each code page 775 byte becomes at most 3 bytes of UTF-8, or 1 of another
// character set.
constexpr size_t PathCapacity = 3 * 255 + 1;

size_t Kept(uint64_t length) {
    return length < TextLineMax ? static_cast<size_t>(length) : TextLineMax;
}

void CheckInterrupts(const FileRecord& file) {
    file.hooks.checkInterrupts();
}

// Runs `work`, the program told before and after when it is long work.
template <typename Work>
DosError Run(const FileRecord& file, bool longWork, Work work) {
    if (longWork) file.hooks.longWorkStarts();
    const DosError error = work();
    if (longWork) file.hooks.longWorkEnds();
    return error;
}

// Reading lines typed on the keyboard waits for the typist, which the
// program does itself; any other source may be long work.
bool ReadingIsLongWork(const FileRecord& file) { return file.source != TextSource::Keyboard; }

// ---- lines ------------------------------------------------------------------

struct LineSpan {
    size_t start;     // index of the kept bytes
    uint64_t length;  // full length
};

// The last line read: the one ending at lastCr begins after the CR before it,
// or with the first line of the buffer.
LineSpan LastLineRead(const FileRecord& file) {
    const size_t lastCr = file.scan.lastCr;
    if (lastCr == 0) return LineSpan{file.lastStart, file.lastLength};
    const void* found = memrchr(file.bytes + file.firstStart, CarriageReturn, lastCr - file.firstStart);
    if (found == nullptr) {
        return LineSpan{file.firstStart, static_cast<uint64_t>(static_cast<int64_t>(lastCr) - file.firstBase)};
    }
    const size_t cr = static_cast<size_t>(static_cast<const uint8_t*>(found) - file.bytes);
    const size_t start = cr + 1 + (file.bytes[cr + 1] == LineFeed);
    return LineSpan{start, lastCr - start};
}

ByteView KeptBytes(const FileRecord& file, LineSpan span) {
    return ByteView{file.bytes + span.start, Kept(span.length)};
}

// Scans the buffer for every line, or for the next one. A line begun after a
// CR of this buffer has all its bytes here; before that, its kept bytes may
// be in the carry room.
template <bool OneLine>
void ScanBuffer(FileRecord& file, LineTally& tally) {
    const size_t lastCr = file.scan.lastCr;
    if constexpr (OneLine) {
        ScanNextLine(file.bytes, file.scan, tally);
    } else {
        ScanAllLines(file.bytes, file.scan, tally);
    }
    if (file.scan.lastCr != lastCr) file.lineStart = static_cast<size_t>(file.scan.lineBase);
}

// A last line without CR, ended by a SUB or by the end of the source.
void TakeFinalLine(FileRecord& file, LineTally& tally) {
    const uint64_t length = ScanFinalLine(file.scan, tally);
    if (length == 0) return;
    file.scan.lastCr = 0;
    file.lastStart = file.lineStart;
    file.lastLength = length;
    file.lineStart = file.scan.limit;
}

// ---- filling the buffer -----------------------------------------------------

// Waits until a descriptor someone made non-blocking has bytes again; a
// signal ends the wait.
void WaitReadable(const FileRecord& file) {
    pollfd poll_fd{file.descriptor, POLLIN, 0};
    if (poll(&poll_fd, 1, -1) < 0 && errno == EINTR) CheckInterrupts(file);
}

DosError ReadErrorCode(int errnoValue) {
    return errnoValue == EIO ? DosError::DeviceReadFault : DosErrorFromErrno(errnoValue);
}

// One read of up to a block from a disk file or the standard input.
DosError ReadBlock(FileRecord& file) {
    for (;;) {
        const ssize_t got = read(file.descriptor, file.bytes + TextCarrySize, TextBlockSize);
        if (got > 0) {
            file.end = TextCarrySize + static_cast<size_t>(got);
            file.progress.bytesRead += static_cast<uint64_t>(got);
            return DosError::None;
        }
        if (got == 0) {
            file.sourceEnded = true;
            return DosError::None;
        }
        if (errno == EINTR) {
            CheckInterrupts(file);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitReadable(file);
        } else {
            return ReadErrorCode(errno);
        }
    }
}

// One line typed in the panel becomes the line's bytes and CR LF; the end of
// the input becomes a SUB, which stays there for good.
void TypeLine(FileRecord& file) {
    uint8_t* const start = file.bytes + TextCarrySize;
    size_t length = 0;
    const bool entered = file.hooks.readTypedLine(start, TextBlockSize - 2, length);
    if (entered) {
        start[length++] = CarriageReturn;
        start[length++] = LineFeed;
    } else {
        start[length++] = EndOfText;
    }
    file.end = TextCarrySize + length;
}

// Keeps across a refill the kept bytes of the line being read, or, when no
// byte of it is in yet, those of the last line read: they go just before
// the new block, the line being read then running on into it.
void Carry(FileRecord& file) {
    const bool lineBegun = file.scan.lineBase < static_cast<int64_t>(file.end);
    const LineSpan span =
        lineBegun ? LineSpan{file.lineStart, static_cast<uint64_t>(static_cast<int64_t>(file.end) - file.scan.lineBase)}
                  : LastLineRead(file);
    const size_t kept = Kept(span.length);
    std::memmove(file.bytes + TextCarrySize - kept, file.bytes + span.start, kept);
    if (lineBegun) {
        file.lineStart = TextCarrySize - kept;
        file.scan.lineBase = static_cast<int64_t>(TextCarrySize) - static_cast<int64_t>(span.length);
    } else {
        file.lastStart = TextCarrySize - kept;
        file.lastLength = span.length;
        file.lineStart = TextCarrySize;
        file.scan.lineBase = TextCarrySize;
    }
    file.scan.lastCr = 0;
}

// Brings in the next bytes once the scan has passed every byte in the buffer.
DosError Refill(FileRecord& file) {
    const bool crEndedBuffer = file.scan.lastCr != 0 && file.scan.lastCr + 1 == file.end;
    Carry(file);
    file.scan.next = file.end = file.scan.limit = TextCarrySize;
    CheckInterrupts(file);
    if (file.source == TextSource::Keyboard) {
        TypeLine(file);
    } else if (const DosError error = ReadBlock(file); error != DosError::None) {
        return error;
    }
    file.bytes[file.end] = 0;    // the LF test after a CR at the end reads this
    file.scan.limit = file.end;  // until the scan finds a SUB
    if (crEndedBuffer && file.end > TextCarrySize && file.bytes[TextCarrySize] == LineFeed) {
        file.scan.next = file.lineStart = TextCarrySize + 1;
        file.scan.lineBase = TextCarrySize + 1;
    }
    file.firstStart = file.lineStart;
    file.firstBase = file.scan.lineBase;
    return DosError::None;
}

// The scan has come to the end of what the source gives: a SUB, or its end.
bool SourceDone(const FileRecord& file) {
    return file.scan.limit < file.end || file.sourceEnded;
}

// Reads lines until the end of the file, or only the next one, as "while not
// end of file: read a line" does. The one place where lines are cut, for
// reading and for counting alike.
template <bool OneLine>
DosError TakeLines(FileRecord& file, LineTally& tally) {
    const uint64_t linesBefore = file.progress.lines;
    for (;;) {
        ScanBuffer<OneLine>(file, tally);
        if (OneLine && tally.lines == 1) break;
        if (SourceDone(file)) {
            TakeFinalLine(file, tally);
            break;
        }
        file.progress.lines = linesBefore + tally.lines;  // what the progress shows while the next block comes
        if (const DosError error = Refill(file); error != DosError::None) return error;
    }
    file.progress.lines = linesBefore + tally.lines;
    return DosError::None;
}

// Whether the line being read has a byte: one carried from the last buffer,
// or one here that is not a SUB; the scan may not have come to that SUB yet.
bool LineHasByte(FileRecord& file) {
    const int64_t lineBase = file.scan.lineBase;
    if (lineBase >= static_cast<int64_t>(file.scan.limit)) return false;
    if (lineBase < static_cast<int64_t>(TextCarrySize)) return true;
    const size_t start = static_cast<size_t>(lineBase);
    if (file.bytes[start] != EndOfText) return true;
    file.scan.limit = start;
    return false;
}

DosError AtEnd(FileRecord& file, bool& atEnd) {
    for (;;) {
        if (LineHasByte(file)) {
            atEnd = false;
            return DosError::None;
        }
        if (SourceDone(file)) {
            atEnd = true;
            return DosError::None;
        }
        if (const DosError error = Refill(file); error != DosError::None) return error;
    }
}

// ---- opening ----------------------------------------------------------------

void StartReading(FileRecord& file, TextSource source, int descriptor) {
    file.progress = WorkProgress{WorkStep::Reading, file.name.View()};
    file.source = source;
    file.descriptor = descriptor;
    file.open = true;
    file.sourceEnded = false;
    file.scan = LineScan{TextCarrySize, TextCarrySize, TextCarrySize, 0};
    file.end = TextCarrySize;
    file.lineStart = file.firstStart = file.lastStart = TextCarrySize;
    file.firstBase = TextCarrySize;
    file.lastLength = 0;
}

// Closes the disk file if one is open; the standard input stays open.
DosError Release(FileRecord& file) {
    const bool disk = file.open && file.source == TextSource::DiskFile;
    file.open = false;
    if (disk && close(file.descriptor) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
    return DosError::None;
}

// ENOENT names the file when its directory is there, the path otherwise.
bool DirectoryMissing(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return false;
    char directory[PathCapacity];
    const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    std::memcpy(directory, path, length);
    directory[length] = '\0';
    struct stat status;
    return stat(directory, &status) != 0 || !S_ISDIR(status.st_mode);
}

DosError OpenErrorCode(int errnoValue, const char* path) {
    if (errnoValue == ENOENT && DirectoryMissing(path)) return DosError::PathNotFound;
    return DosErrorFromErrno(errnoValue);
}

// An open that a signal cuts short has waited a while: almost always for
// the writer of a named pipe. Looked at then, and not before, so that the
// progress can say so at no cost to an open that does not wait.
void NoteWhatTheOpenWaitsFor(FileRecord& file, const char* path) {
    struct stat status;
    if (file.progress.step == WorkStep::Opening && stat(path, &status) == 0 && S_ISFIFO(status.st_mode)) {
        file.progress.step = WorkStep::WaitingForWriter;
    }
}

// Opens without O_NONBLOCK, so that a named pipe waits for its writer; a
// signal ends the wait.
int OpenForReading(FileRecord& file, const char* path) {
    file.progress = WorkProgress{WorkStep::Opening, file.name.View()};
    for (;;) {
        const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (descriptor >= 0 || errno != EINTR) return descriptor;
        NoteWhatTheOpenWaitsFor(file, path);
        CheckInterrupts(file);
    }
}

// A regular file or a block device has a size, so that the progress can
// tell how far along the reading is: the bytes from where the descriptor
// stands (`fromStart`: at its first byte) to the end.
void NoteSize(FileRecord& file, const struct stat& status, bool fromStart) {
    uint64_t size = 0;
    bool known = false;
    if (S_ISREG(status.st_mode)) {
        size = static_cast<uint64_t>(status.st_size);
        known = true;
    }
#ifdef BLKGETSIZE64
    if (S_ISBLK(status.st_mode)) known = ioctl(file.descriptor, BLKGETSIZE64, &size) == 0;
#endif
    const off_t at = !known || fromStart ? 0 : lseek(file.descriptor, 0, SEEK_CUR);
    if (!known || at < 0) return;
    file.progress.sizeKnown = true;
    file.progress.size = size > static_cast<uint64_t>(at) ? size - static_cast<uint64_t>(at) : 0;
}

// A name with a character the system's file names cannot hold names
// nothing: that file, or the directory when a '/' comes after it, is not
// there.
DosError UnnamableError(ByteView name, size_t lacking) {
    const void* slash = std::memchr(name.data + lacking, '/', name.length - lacking);
    return slash != nullptr ? DosError::PathNotFound : DosError::FileNotFound;
}

DosError OpenDiskFile(FileRecord& file) {
    char path[PathCapacity];
    const ByteView name = file.name.View();
    const size_t lacking = file.hooks.fileName(name, path, sizeof path);
    if (lacking < name.length) return UnnamableError(name, lacking);
    const int descriptor = OpenForReading(file, path);
    if (descriptor < 0) return OpenErrorCode(errno, path);
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        const int error = errno;
        close(descriptor);
        return DosErrorFromErrno(error);
    }
    if (S_ISDIR(status.st_mode)) {
        close(descriptor);
        return DosError::AccessDenied;
    }
    // A file read from the disk is read from start to end: the system may read further ahead.
    if (S_ISREG(status.st_mode)) posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    StartReading(file, TextSource::DiskFile, descriptor);
    NoteSize(file, status, true);
    return DosError::None;
}

DosError OpenStandardInput(FileRecord& file) {
    if (file.source == TextSource::StandardInput || file.source == TextSource::Keyboard) {
        file.open = true;
        return DosError::None;
    }
    if (const DosError error = Release(file); error != DosError::None) return error;
    StartReading(file, file.hooks.inputIsKeyboard() ? TextSource::Keyboard : TextSource::StandardInput, 0);
    struct stat status;
    if (file.source == TextSource::StandardInput && fstat(0, &status) == 0) NoteSize(file, status, false);
    return DosError::None;
}

}  // namespace

DosError OpenTextFile(TextFile& textFile, ByteView cp775Name, const ReaderHooks& hooks) {
    FileRecord& file = TextFileAccess::Of(textFile);
    if (cp775Name.length > TextLineMax) return DosError::InvalidName;
    AssignText(file.name, cp775Name);
    file.hooks = hooks;
    return ReopenTextFile(textFile);
}

DosError ReopenTextFile(TextFile& textFile) {
    FileRecord& file = TextFileAccess::Of(textFile);
    if (file.name.length == 0) return OpenStandardInput(file);
    if (const DosError error = Release(file); error != DosError::None) return error;
    return Run(file, true, [&] { return OpenDiskFile(file); });
}

DosError ReadTextLine(TextFile& textFile, Text<255>& line) {
    FileRecord& file = TextFileAccess::Of(textFile);
    if (!file.open) return DosError::InvalidHandle;
    LineTally tally;
    const DosError error = Run(file, ReadingIsLongWork(file), [&] { return TakeLines<true>(file, tally); });
    if (error != DosError::None) return error;
    if (tally.lines == 0) {
        line.length = 0;
    } else {
        AssignText(line, KeptBytes(file, LastLineRead(file)));
    }
    return DosError::None;
}

DosError TextEndOfFile(TextFile& textFile, bool& atEnd) {
    FileRecord& file = TextFileAccess::Of(textFile);
    if (!file.open) return DosError::InvalidHandle;
    return Run(file, ReadingIsLongWork(file), [&] { return AtEnd(file, atEnd); });
}

DosError CloseTextFile(TextFile& textFile) {
    FileRecord& file = TextFileAccess::Of(textFile);
    if (!file.open) return DosError::InvalidHandle;
    return Release(file);
}

DosError CountTextLines(TextFile& textFile, uint64_t& lines, uint16_t& longest, Text<255>& lastLine) {
    FileRecord& file = TextFileAccess::Of(textFile);
    if (!file.open) return DosError::InvalidHandle;
    LineTally tally;
    const DosError error = Run(file, ReadingIsLongWork(file), [&] { return TakeLines<false>(file, tally); });
    lines = tally.lines;
    longest = tally.longest;
    if (error == DosError::None && tally.lines > 0) AssignText(lastLine, KeptBytes(file, LastLineRead(file)));
    return error;
}

TextSource TextFileSource(const TextFile& textFile) {
    return TextFileAccess::Of(textFile).source;
}

const WorkProgress& TextFileProgress(const TextFile& textFile) {
    return TextFileAccess::Of(textFile).progress;
}
