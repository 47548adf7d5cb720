// The text-file reader: the reading rules as one table of byte fixtures, each
// read line by line and counted in bulk, from a disk file, across the end of
// a read block, and through a pipe that brings it a byte at a time; then
// reopening, the keyboard, the program's hooks, and the error codes. CTest
// runs these tests once for each scan kernel (LINE_SCAN_KERNEL).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "scan_kernels.h"
#include "terminal.h"
#include "text_file.h"

void PrintTo(DosError code, std::ostream* out) {
    *out << "DOS error " << static_cast<int>(code);
}

namespace {

// What the program hands the reader; here a disk file or a pipe, so no
// line is ever typed, nothing interrupts, and nothing is watched; names are
// UTF-8, as the terminal's set is before the console starts.
bool NoTypedLine(uint8_t*, size_t, size_t& length) {
    ADD_FAILURE() << "the reader asked for a typed line";
    length = 0;
    return false;
}
void NothingToCheck() {}
void NothingToWatch() {}
// As the console tells it: the standard input is this session's terminal.
bool InputIsSessionTerminal() { return IsThisTerminal(STDIN_FILENO); }
constexpr ReaderHooks TestHooks{NoTypedLine, NothingToCheck, InputIsSessionTerminal, NothingToWatch, NothingToWatch,
                                FileNameInCharacterSet};

// The reader's long work as the program is told of it: how often it began,
// how deep in it the reader is now, and where its checks came.
struct LongWorkSeen {
    int started;
    int depth;
    int checksWithin;
    int checksOutside;
};
LongWorkSeen LongWork{};
void LongWorkStarts() {
    ++LongWork.started;
    ++LongWork.depth;
}
void LongWorkEnds() { --LongWork.depth; }
void CheckWhere() { ++(LongWork.depth == 1 ? LongWork.checksWithin : LongWork.checksOutside); }

constexpr char Sub = 0x1A;

// A fixed run of printable bytes without CR, LF or SUB, the same on every
// call: Pattern(255) is the start of Pattern(300), and it does not repeat
// itself, so a kept line shows which of its bytes it kept.
std::string Pattern(size_t length) {
    std::string text;
    uint32_t state = 12345;
    for (size_t n = 0; n < length; ++n) {
        state = state * 1103515245u + 12345u;
        text += static_cast<char>(0x20 + (state >> 16) % 0x5F);
    }
    return text;
}

struct Expected {
    std::vector<std::string> lines;  // the kept bytes of each line, in order
    uint16_t longest;
};

struct Case {
    const char* what;
    std::string bytes;
    Expected expected;
};

const std::string Line300 = Pattern(300);
const std::string Kept255 = Pattern(255);

std::string Repeat(const std::string& text, size_t times) {
    std::string repeated;
    for (size_t n = 0; n < times; ++n) repeated += text;
    return repeated;
}

// `times` copies of a line, then `more`.
std::vector<std::string> Lines(const std::string& line, size_t times, const std::vector<std::string>& more) {
    std::vector<std::string> lines(times, line);
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// A SUB and bytes after it that are never read: CRs, and enough that the
// scan block holding the SUB is a whole one.
const std::string SubThenMore = std::string(1, Sub) + "\r\n" + Pattern(70) + "\r\nz\r";

const Case Cases[] = {
    {"empty file", "", {{}, 0}},
    {"first byte SUB", std::string(1, Sub) + "ab\r\n", {{}, 0}},
    {"last line without CR is counted", "ab\r\ncde", {{"ab", "cde"}, 3}},
    {"CR LF at the very end adds no line", "ab\r\ncde\r\n", {{"ab", "cde"}, 3}},
    {"CR LF CR LF at the end adds one empty line", "ab\r\n\r\n", {{"ab", ""}, 2}},
    {"LF without CR is a byte of the line", "ab\ncd\n\nef", {{"ab\ncd\n\nef"}, 9}},
    {"a line of 300 bytes keeps 255", Line300 + "\r\nx", {{Kept255, "x"}, 255}},
    {"a line of exactly 255 bytes", Kept255 + "\r\ny", {{Kept255, "y"}, 255}},
    {"a line of exactly 256 bytes", Pattern(256) + "\rz", {{Kept255, "z"}, 255}},
    {"SUB in mid-line ends the line and the file", "ab" + std::string(1, Sub) + "cd\r\nef", {{"ab"}, 2}},
    {"SUB in the passed-over part of a long line", Pattern(280) + Sub + "q\r\nmore", {{Kept255}, 255}},
    {"NUL and other control bytes are line bytes", std::string("\0\x01\t\x0B\x0C\x1B\x7F\xFF\r\n\0", 11),
     {{std::string("\0\x01\t\x0B\x0C\x1B\x7F\xFF", 8), std::string(1, '\0')}, 8}},
    {"CR CR LF: the second CR ends an empty line", "a\r\r\nb", {{"a", "", "b"}, 1}},
    {"CR alone ends a line", "a\rbc\r", {{"a", "bc"}, 2}},
    {"only the first LF after a CR goes with it", "a\r\n\nb", {{"a", "\nb"}, 2}},
    {"SUB right after a CR", "a\r" + std::string(1, Sub) + "\r\n", {{"a"}, 1}},
    {"a file of one CR is one empty line", "\r", {{""}, 0}},
    {"short lines around a longer one inside one block",
     "a\r\nbc\r\n" + Pattern(40) + "\r\nd\r\n\r\nef", {{"a", "bc", Pattern(40), "d", "", "ef"}, 40}},
    {"lines longer than a scan block",
     Pattern(70) + "\r\n" + Pattern(120) + "\r" + Pattern(63) + "\r\n\r\n" + Pattern(64) + "\r\nxy\r\n" + Pattern(200),
     {{Pattern(70), Pattern(120), Pattern(63), "", Pattern(64), "xy", Pattern(200)}, 200}},
    {"a line of 300 bytes after lines longer than a scan block", Pattern(100) + "\r\n" + Line300 + "\r\nxy",
     {{Pattern(100), Kept255, "xy"}, 255}},
    // Where the scan comes upon the SUB: in a block of short lines, of long
    // ones, at either edge of a block, right after a CR that ends one.
    {"SUB after blocks of short lines", Repeat("abc\r\n", 30) + "x" + SubThenMore, {Lines("abc", 30, {"x"}), 3}},
    {"SUB first in a scan block", Repeat("abc\r\n", 25) + "xyz" + SubThenMore, {Lines("abc", 25, {"xyz"}), 3}},
    {"SUB last in a scan block", Repeat("abc\r\n", 12) + "xyz" + SubThenMore, {Lines("abc", 12, {"xyz"}), 3}},
    {"SUB after a CR that ends a scan block", Pattern(63) + "\r" + SubThenMore, {{Pattern(63)}, 63}},
    {"SUB after blocks of long lines", Pattern(100) + "\r\n" + Pattern(150) + SubThenMore,
     {{Pattern(100), Pattern(150)}, 150}},
    {"SUB in the last, partial scan block", Repeat("abc\r\n", 14) + "de" + std::string(1, Sub) + "\r\r",
     {Lines("abc", 14, {"de"}), 3}},
};

// Shows a case by what it is about.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

ByteView Name(const std::string& text) {
    return ByteView{reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string AsString(const Text<255>& line) {
    return std::string(reinterpret_cast<const char*>(line.chars), line.length);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0) << path;
    ASSERT_EQ(write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(descriptor);
}

// "While not end of file: read a line", with every result tested; then a
// read at the end gives an empty line and the end stays.
void ExpectLineByLine(TextFile& file, const Expected& expected) {
    std::vector<std::string> lines;
    for (;;) {
        bool atEnd = false;
        ASSERT_EQ(TextEndOfFile(file, atEnd), DosError::None);
        if (atEnd) break;
        Text<255> line;
        ASSERT_EQ(ReadTextLine(file, line), DosError::None);
        lines.push_back(AsString(line));
        ASSERT_LE(lines.size(), expected.lines.size()) << "more lines than expected";
    }
    EXPECT_EQ(lines, expected.lines);
    Text<255> line;
    AssignText(line, Name("left over"));
    EXPECT_EQ(ReadTextLine(file, line), DosError::None);
    EXPECT_EQ(line.length, 0);
    bool atEnd = false;
    EXPECT_EQ(TextEndOfFile(file, atEnd), DosError::None);
    EXPECT_TRUE(atEnd);
}

void ExpectCount(TextFile& file, const Expected& expected) {
    uint64_t lines = 12345;
    uint16_t longest = 999;
    Text<255> lastLine;
    AssignText(lastLine, Name("untouched"));
    ASSERT_EQ(CountTextLines(file, lines, longest, lastLine), DosError::None);
    EXPECT_EQ(lines, expected.lines.size());
    EXPECT_EQ(longest, expected.longest);
    EXPECT_EQ(AsString(lastLine), expected.lines.empty() ? "untouched" : expected.lines.back());
    bool atEnd = false;
    EXPECT_EQ(TextEndOfFile(file, atEnd), DosError::None);
    EXPECT_TRUE(atEnd);
}

class TempDirectory {
public:
    TempDirectory() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/text_file_test.XXXXXX";
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
        chmod(path_.c_str(), 0755);  // other users may look in (the unreadable-file test)
    }
    ~TempDirectory() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Every test scans with the kernel named by LINE_SCAN_KERNEL; without it
// with the best one this processor runs, as the program does.
class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* wanted = std::getenv("LINE_SCAN_KERNEL");
        if (wanted == nullptr) return;
        for (const NamedKernel& named : NamedKernels) {
            if (std::strcmp(wanted, named.name) != 0) continue;
            if (!UseScanKernel(named.kernel)) GTEST_SKIP() << "this build or this processor has no " << wanted;
            return;
        }
        FAIL() << "no scan kernel is called " << wanted;
    }

    TempDirectory directory;
    std::unique_ptr<TextFile> file = std::make_unique<TextFile>();

    // Writes `bytes` to a file and opens it.
    void OpenBytes(const std::string& bytes) {
        const std::string path = directory / "fixture.txt";
        WriteFile(path, bytes);
        ASSERT_EQ(OpenTextFile(*file, Name(path), TestHooks), DosError::None);
    }
};

class ReadingRules : public TextFileTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ReadingRules, FromADiskFile) {
    const Case& c = GetParam();
    SCOPED_TRACE(c.what);
    OpenBytes(c.bytes);
    ExpectLineByLine(*file, c.expected);
    ASSERT_EQ(ReopenTextFile(*file), DosError::None);
    ExpectCount(*file, c.expected);
    EXPECT_EQ(CloseTextFile(*file), DosError::None);
}

// Complete lines of at most 250 bytes that fill exactly `length` bytes: few
// lines, and none as long as a kept 255.
Expected Filler(size_t length, std::string& bytes) {
    static const std::string line = Pattern(250);
    Expected filler{{}, 0};
    if (length % 2 == 1) {
        bytes += '\r';
        filler.lines.push_back("");
    }
    while (bytes.size() < length) {
        const size_t lineLength = std::min<size_t>(line.size(), length - bytes.size() - 2);
        filler.lines.push_back(line.substr(0, lineLength));
        bytes.append(line, 0, lineLength).append("\r\n");
        filler.longest = std::max(filler.longest, static_cast<uint16_t>(lineLength));
    }
    return filler;
}

// Where the end of the first read block falls inside the fixture: at every
// byte of a short one, and around the places that matter in a long one.
std::vector<size_t> SplitPoints(size_t size) {
    std::vector<size_t> points;
    for (size_t point = 0; point <= size; ++point) {
        const bool nearEdge = point <= 8 || point + 8 >= size || (point >= 250 && point <= 260);
        if (size <= 80 || nearEdge || point % 16 == 0) points.push_back(point);
    }
    return points;
}

TEST_P(ReadingRules, AcrossTheEndOfAReadBlock) {
    const Case& c = GetParam();
    SCOPED_TRACE(c.what);
    for (const size_t split : SplitPoints(c.bytes.size())) {
        SCOPED_TRACE("block ends " + std::to_string(split) + " bytes into the fixture");
        std::string bytes;
        Expected expected = Filler(TextBlockSize - split, bytes);
        bytes += c.bytes;
        expected.lines.insert(expected.lines.end(), c.expected.lines.begin(), c.expected.lines.end());
        expected.longest = std::max(expected.longest, c.expected.longest);
        OpenBytes(bytes);
        ExpectLineByLine(*file, expected);
        ASSERT_EQ(ReopenTextFile(*file), DosError::None);
        ExpectCount(*file, expected);
        if (HasFailure()) return;
    }
}

// A child process that opens the named pipe and writes `bytes` into it one at
// a time, so that nearly every read of the reader gets a single byte.
pid_t StartSlowWriter(const std::string& fifo, const std::string& bytes) {
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGPIPE, SIG_IGN);  // the reader may stop at a SUB and close
        const int descriptor = open(fifo.c_str(), O_WRONLY);
        for (const char byte : bytes) {
            if (write(descriptor, &byte, 1) != 1) break;
            usleep(20);
        }
        _exit(0);
    }
    return child;
}

// Opens the named pipe that `writer` is about to write into (the open waits
// for it); when the open fails the writer is stopped, as nothing would read.
bool OpenWithWriter(TextFile& file, const std::string& fifo, pid_t writer, const ReaderHooks& hooks = TestHooks) {
    const DosError code = OpenTextFile(file, Name(fifo), hooks);
    EXPECT_EQ(code, DosError::None);
    if (code != DosError::None) kill(writer, SIGKILL);
    return code == DosError::None;
}

TEST_P(ReadingRules, ThroughAPipeAByteAtATime) {
    const Case& c = GetParam();
    SCOPED_TRACE(c.what);
    const std::string fifo = directory / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const bool bulk : {false, true}) {
        SCOPED_TRACE(bulk ? "counted" : "line by line");
        const pid_t writer = StartSlowWriter(fifo, c.bytes);
        if (OpenWithWriter(*file, fifo, writer)) {
            if (bulk) {
                ExpectCount(*file, c.expected);
            } else {
                ExpectLineByLine(*file, c.expected);
            }
            EXPECT_EQ(CloseTextFile(*file), DosError::None);
        }
        waitpid(writer, nullptr, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadingRules, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

TEST_F(TextFileTest, LinesLongerThanTheBuffer) {
    const Case longCases[] = {
        {"a line over two refills", Pattern(TextBlockSize * 5 / 2) + "\r\nab", {{Kept255, "ab"}, 255}},
        {"SUB far inside a line over a refill", Pattern(TextBlockSize * 3 / 2) + Sub + "\r\nab", {{Kept255}, 255}},
        {"SUB among short lines over a refill", Repeat("abc\r\n", TextBlockSize * 3 / 10) + "x" + SubThenMore,
         {Lines("abc", TextBlockSize * 3 / 10, {"x"}), 3}},
    };
    for (const Case& c : longCases) {
        SCOPED_TRACE(c.what);
        OpenBytes(c.bytes);
        ExpectLineByLine(*file, c.expected);
        ASSERT_EQ(ReopenTextFile(*file), DosError::None);
        ExpectCount(*file, c.expected);
    }
}

// The buffer past the bytes of the last read still holds the earlier file's.
TEST_F(TextFileTest, ASubLeftInTheBufferFromAnotherFileIsNotRead) {
    OpenBytes("0123456789" + SubThenMore);
    ExpectCount(*file, Expected{{"0123456789"}, 10});
    OpenBytes("ab\r\ncd");
    ExpectLineByLine(*file, Expected{{"ab", "cd"}, 2});
    ASSERT_EQ(ReopenTextFile(*file), DosError::None);
    ExpectCount(*file, Expected{{"ab", "cd"}, 2});
}

TEST_F(TextFileTest, CountsPastSixteenBits) {
    constexpr uint64_t LineCount = 100003;
    Expected expected{{}, 0};
    std::string bytes;
    const std::string pattern = Pattern(200);
    for (uint64_t n = 0; n < LineCount; ++n) {
        expected.lines.push_back(pattern.substr(n % 31, (n * 7) % 97));
        bytes += expected.lines.back() + (n % 3 == 0 ? "\r" : "\r\n");
    }
    expected.longest = 96;
    OpenBytes(bytes);
    ExpectCount(*file, expected);
    ASSERT_EQ(ReopenTextFile(*file), DosError::None);
    ExpectLineByLine(*file, expected);
}

// Every operation on a file that may take long is told to the program, one
// at a time, and the reader's checks come within it; closing is not.
TEST_F(TextFileTest, LongWorkIsToldAroundEachOperationAndHoldsItsChecks) {
    const std::string path = directory / "fixture.txt";
    WriteFile(path, Repeat("line\r\n", TextBlockSize / 2));
    const ReaderHooks watched{NoTypedLine, CheckWhere, InputIsSessionTerminal, LongWorkStarts, LongWorkEnds,
                              FileNameInCharacterSet};
    LongWork = LongWorkSeen{};
    ASSERT_EQ(OpenTextFile(*file, Name(path), watched), DosError::None);
    uint64_t lines = 0;
    uint16_t longest = 0;
    Text<255> last;
    ASSERT_EQ(CountTextLines(*file, lines, longest, last), DosError::None);
    ASSERT_EQ(ReopenTextFile(*file), DosError::None);
    ASSERT_EQ(ReadTextLine(*file, last), DosError::None);
    bool atEnd = true;
    ASSERT_EQ(TextEndOfFile(*file, atEnd), DosError::None);
    ASSERT_EQ(CloseTextFile(*file), DosError::None);
    EXPECT_EQ(LongWork.started, 5);
    EXPECT_EQ(LongWork.depth, 0);
    EXPECT_GE(LongWork.checksWithin, 3) << "the count's refills and the first reads";
    EXPECT_EQ(LongWork.checksOutside, 0);
}

TEST_F(TextFileTest, ReopeningADiskFileStartsAgain) {
    OpenBytes("one\r\ntwo\r\nthree\r\n");
    Text<255> line;
    ASSERT_EQ(ReadTextLine(*file, line), DosError::None);
    ASSERT_EQ(ReadTextLine(*file, line), DosError::None);
    EXPECT_EQ(AsString(line), "two");
    ASSERT_EQ(ReopenTextFile(*file), DosError::None);
    ASSERT_EQ(ReadTextLine(*file, line), DosError::None);
    EXPECT_EQ(AsString(line), "one");
    uint64_t lines = 0;
    uint16_t longest = 0;
    ASSERT_EQ(CountTextLines(*file, lines, longest, line), DosError::None);
    EXPECT_EQ(lines, 2u);
    // open while open: from the start
    ASSERT_EQ(OpenTextFile(*file, Name(directory / "fixture.txt"), TestHooks), DosError::None);
    ExpectLineByLine(*file, Expected{{"one", "two", "three"}, 5});
}

// Runs `body` with a pipe holding `bytes` as standard input, then puts the
// real standard input back.
template <typename Body>
void WithStandardInput(const std::string& bytes, Body body) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(ends[1]);
    const int saved = dup(0);
    dup2(ends[0], 0);
    close(ends[0]);
    body();
    dup2(saved, 0);
    close(saved);
}

TEST_F(TextFileTest, StandardInputIsNeitherClosedNorRewound) {
    WithStandardInput("one\r\ntwo\r\nthree\r\nfour", [&] {
        ASSERT_EQ(OpenTextFile(*file, Name(""), TestHooks), DosError::None);
        EXPECT_EQ(TextFileSource(*file), TextSource::StandardInput);
        Text<255> line;
        ASSERT_EQ(ReadTextLine(*file, line), DosError::None);
        EXPECT_EQ(AsString(line), "one");
        // The whole pipe is in the buffer by now: reopening keeps it.
        ASSERT_EQ(ReopenTextFile(*file), DosError::None);
        ASSERT_EQ(ReadTextLine(*file, line), DosError::None);
        EXPECT_EQ(AsString(line), "two");
        ASSERT_EQ(CloseTextFile(*file), DosError::None);
        EXPECT_NE(fcntl(0, F_GETFD), -1) << "standard input was closed";
        ASSERT_EQ(OpenTextFile(*file, Name(""), TestHooks), DosError::None);
        uint64_t lines = 0;
        uint16_t longest = 0;
        ASSERT_EQ(CountTextLines(*file, lines, longest, line), DosError::None);
        EXPECT_EQ(lines, 2u);
        EXPECT_EQ(AsString(line), "four");
        ASSERT_EQ(ReopenTextFile(*file), DosError::None);
        bool atEnd = false;
        ASSERT_EQ(TextEndOfFile(*file, atEnd), DosError::None);
        EXPECT_TRUE(atEnd);
    });
}

// Runs `body` in a child process and gives its exit status. Failures of
// the child's checks are printed there; the status tells that there were.
template <typename Body>
int InChild(Body body) {
    const pid_t child = fork();
    if (child == 0) {
        const int status = body();
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A new pseudo-terminal, opened at its far end with `flags`.
int OpenPseudoTerminal(int flags) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    return open(ptsname(master), O_RDWR | flags);
}

// Runs `body` in a child that leads a session of its own, with a terminal
// of its own (the first a session leader opens), and gives its exit status.
// The standard input is that terminal, or, when `sessionTerminal` is false,
// another pseudo-terminal.
template <typename Body>
int OnPseudoTerminal(bool sessionTerminal, Body body) {
    return InChild([&] {
        setsid();
        const int own = OpenPseudoTerminal(0);
        const int input = sessionTerminal ? own : OpenPseudoTerminal(O_NOCTTY);
        if (own < 0 || input < 0) return 90;
        dup2(input, 0);
        return body();
    });
}

TEST_F(TextFileTest, StandardInputOnTheSessionTerminalIsTheKeyboard) {
    const auto source = [&] {
        if (OpenTextFile(*file, ByteView{}, TestHooks) != DosError::None) return 91;
        return static_cast<int>(TextFileSource(*file));
    };
    EXPECT_EQ(OnPseudoTerminal(true, source), static_cast<int>(TextSource::Keyboard));
    EXPECT_EQ(OnPseudoTerminal(false, source), static_cast<int>(TextSource::StandardInput));
}

// Lines typed on the keyboard as the console gives them: "ab" and Enter,
// Enter alone, "cd" and the key that ends the input.
struct TypedLine {
    const char* bytes;
    bool entered;
};
constexpr TypedLine TypedScript[] = {{"ab", true}, {"", true}, {"cd", false}};
size_t TypedLinesAsked = 0;

bool ScriptedTypedLine(uint8_t* line, size_t max, size_t& length) {
    const TypedLine& typed = TypedScript[std::min(TypedLinesAsked++, std::size(TypedScript) - 1)];
    length = std::min(std::strlen(typed.bytes), max);
    std::memcpy(line, typed.bytes, length);
    return typed.entered;
}

TEST_F(TextFileTest, KeyboardLinesEndWithTheEndKeyAndTheEndStays) {
    const int status = OnPseudoTerminal(true, [&] {
        const ReaderHooks typing{ScriptedTypedLine, CheckWhere, InputIsSessionTerminal, LongWorkStarts, LongWorkEnds,
                                 FileNameInCharacterSet};
        LongWork = LongWorkSeen{};
        EXPECT_EQ(OpenTextFile(*file, ByteView{}, typing), DosError::None);
        EXPECT_EQ(TextFileSource(*file), TextSource::Keyboard);
        ExpectLineByLine(*file, Expected{{"ab", "", "cd"}, 2});
        EXPECT_EQ(ReopenTextFile(*file), DosError::None);
        bool atEnd = false;
        EXPECT_EQ(TextEndOfFile(*file, atEnd), DosError::None);
        EXPECT_TRUE(atEnd);
        EXPECT_EQ(TypedLinesAsked, std::size(TypedScript)) << "no line is asked for after the end";
        EXPECT_EQ(LongWork.started, 0) << "waiting for the typist is no long work of the reader's";
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "the reading on the keyboard failed (the child's report is above)";
}

struct OpenErrorCase {
    const char* what;
    std::string name;  // code page 775, in the test directory
    DosError code;
};

TEST_F(TextFileTest, OpenErrorsAreDosCodes) {
    WriteFile(directory / "plain.txt", "x\r\n");
    ASSERT_EQ(mkdir((directory / "folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("loop", (directory / "loop").c_str()), 0);
    const OpenErrorCase cases[] = {
        {"missing file", "nosuch.txt", DosError::FileNotFound},
        {"missing directory on the path", "nodir/x.txt", DosError::PathNotFound},
        {"a file used as a directory", "plain.txt/x.txt", DosError::PathNotFound},
        {"a directory", "folder", DosError::AccessDenied},
        // 90 box-drawing characters, 270 bytes of UTF-8
        {"a name the system finds too long", std::string(90, '\xC4'), DosError::InvalidName},
        // ELOOP has no code of its own: any other failure is still one
        {"a link to itself", "loop", DosError::AccessDenied},
    };
    for (const OpenErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OpenTextFile(*file, Name(directory / c.name), TestHooks), c.code);
        EXPECT_EQ(CloseTextFile(*file), DosError::InvalidHandle) << "a failed open leaves the file closed";
    }
    EXPECT_EQ(OpenTextFile(*file, Name(std::string(256, 'a')), TestHooks), DosError::InvalidName)
        << "longer than a name can be";
}

TEST_F(TextFileTest, NameIsCodePage775) {
    WriteFile(directory / "\xC4\x85\xC5\xBEuolas.txt", "medis\r\n");  // "ąžuolas.txt" in UTF-8
    ASSERT_EQ(OpenTextFile(*file, Name(directory / "\xD0\xD8uolas.txt"), TestHooks), DosError::None);
    ExpectLineByLine(*file, Expected{{"medis"}, 5});
}

TEST_F(TextFileTest, UnreadableFileIsAccessDenied) {
    const std::string path = directory / "secret.txt";
    WriteFile(path, "x\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    constexpr int CannotDrop = 200;
    const int code = InChild([&] {
        // Root reads anything: the open is made as nobody.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return CannotDrop;
        auto child = std::make_unique<TextFile>();
        return static_cast<int>(OpenTextFile(*child, Name(path), TestHooks));
    });
    if (code == CannotDrop) GTEST_SKIP() << "running as root and cannot drop to another user here";
    EXPECT_EQ(code, static_cast<int>(DosError::AccessDenied));
}

TEST_F(TextFileTest, TooManyOpenFiles) {
    WriteFile(directory / "plain.txt", "x\r\n");
    const int code = InChild([&] {
        const rlimit limit{3, 3};  // standard input, output and error are open already
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 200;
        auto child = std::make_unique<TextFile>();
        return static_cast<int>(OpenTextFile(*child, Name(directory / "plain.txt"), TestHooks));
    });
    EXPECT_EQ(code, static_cast<int>(DosError::TooManyOpenFiles));
}

TEST_F(TextFileTest, ReadErrorIsNeverTheEndOfFile) {
    // Reading a process's memory at address 0 fails with EIO.
    for (const int operation : {0, 1, 2}) {
        SCOPED_TRACE(operation);
        ASSERT_EQ(OpenTextFile(*file, Name("/proc/self/mem"), TestHooks), DosError::None);
        Text<255> line;
        bool atEnd = true;
        uint64_t lines = 0;
        uint16_t longest = 0;
        const DosError code = operation == 0   ? TextEndOfFile(*file, atEnd)
                              : operation == 1 ? ReadTextLine(*file, line)
                                               : CountTextLines(*file, lines, longest, line);
        EXPECT_EQ(code, DosError::DeviceReadFault);
    }
}

TEST_F(TextFileTest, ClosedFileIsAnInvalidHandle) {
    Text<255> line;
    bool atEnd = false;
    uint64_t lines = 0;
    uint16_t longest = 0;
    EXPECT_EQ(ReadTextLine(*file, line), DosError::InvalidHandle);  // never opened
    OpenBytes("x\r\n");
    ASSERT_EQ(CloseTextFile(*file), DosError::None);
    EXPECT_EQ(ReadTextLine(*file, line), DosError::InvalidHandle);
    EXPECT_EQ(TextEndOfFile(*file, atEnd), DosError::InvalidHandle);
    EXPECT_EQ(CountTextLines(*file, lines, longest, line), DosError::InvalidHandle);
    EXPECT_EQ(CloseTextFile(*file), DosError::InvalidHandle);
}

// The program's check, counted.
int Checks = 0;
void CountCheck() { ++Checks; }
constexpr ReaderHooks CountingHooks{NoTypedLine, CountCheck, InputIsSessionTerminal, NothingToWatch, NothingToWatch,
                                    FileNameInCharacterSet};

TEST_F(TextFileTest, CountingChecksBetweenBlocks) {
    const std::string path = directory / "blocks.txt";
    WriteFile(path, Repeat(Pattern(62) + "\r\n", TextBlockSize * 7 / 2 / 64));  // three and a half blocks
    ASSERT_EQ(OpenTextFile(*file, Name(path), CountingHooks), DosError::None);
    Checks = 0;
    uint64_t lines = 0;
    uint16_t longest = 0;
    Text<255> line;
    ASSERT_EQ(CountTextLines(*file, lines, longest, line), DosError::None);
    EXPECT_EQ(lines, TextBlockSize * 7 / 2 / 64);
    EXPECT_GE(Checks, 4) << "at least once for each block";
}

volatile sig_atomic_t Interruptions = 0;
void CountInterruption(int) { Interruptions = Interruptions + 1; }

// In the writer's child: signals `parent` once it is seen asleep in a wait
// (the open or the read it is in), or after two seconds in any case.
void InterruptWhenWaiting(pid_t parent) {
    const std::string stat = "/proc/" + std::to_string(parent) + "/stat";
    for (int tries = 0; tries < 400; ++tries) {
        usleep(5000);
        std::ifstream in(stat);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t name = text.rfind(')');
        if (name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S') break;
    }
    kill(parent, SIGUSR1);
}

// A signal cuts each wait short (the open's for a writer, the read's for
// bytes): the program's check is made then, and the wait goes on.
TEST_F(TextFileTest, OpenAndReadInterruptedBySignalsCheckAndGoOn) {
    const std::string fifo = directory / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct sigaction action = {};
    struct sigaction saved = {};
    action.sa_handler = CountInterruption;  // no SA_RESTART: the waits end with EINTR
    sigaction(SIGUSR1, &action, &saved);
    const pid_t parent = getpid();
    const pid_t writer = fork();
    if (writer == 0) {
        InterruptWhenWaiting(parent);  // while the open waits for a writer
        usleep(100000);
        const int descriptor = open(fifo.c_str(), O_WRONLY);
        usleep(100000);
        InterruptWhenWaiting(parent);  // while the read waits for bytes
        usleep(100000);
        _exit(write(descriptor, "abc\r\n", 5) == 5 ? 0 : 1);
    }
    Checks = 0;
    if (OpenWithWriter(*file, fifo, writer, CountingHooks)) {
        EXPECT_EQ(Checks, 1) << "the open's wait, cut short";
        ExpectLineByLine(*file, Expected{{"abc"}, 3});
    }
    waitpid(writer, nullptr, 0);
    sigaction(SIGUSR1, &saved, nullptr);
    EXPECT_EQ(Interruptions, 2);
    // One more for the read's wait, and one before each of the two reads:
    // the one that brings the line and the one that finds the end.
    EXPECT_EQ(Checks, 4);
}

// ---- the progress the reader keeps ------------------------------------------

// The reader's record as each of the program's checks finds it.
const TextFile* Sampled = nullptr;
std::vector<WorkProgress> Samples;
void SampleProgress() { Samples.push_back(TextFileProgress(*Sampled)); }
constexpr ReaderHooks SamplingHooks{NoTypedLine, SampleProgress, InputIsSessionTerminal, NothingToWatch,
                                    NothingToWatch, FileNameInCharacterSet};

std::string Named(const WorkProgress& progress) {
    return std::string(reinterpret_cast<const char*>(progress.name.data), progress.name.length);
}

// Between blocks the record holds the bytes read and the lines taken so far,
// and the size a regular file has; reopened, it starts again.
TEST_F(TextFileTest, KeepsItsProgressBetweenBlocks) {
    const std::string path = directory / "progress.txt";
    const uint64_t lineCount = TextBlockSize * 5 / 2 / 6;  // two and a half blocks of "line" CR LF
    WriteFile(path, Repeat("line\r\n", lineCount));
    Sampled = file.get();
    Samples.clear();
    ASSERT_EQ(OpenTextFile(*file, Name(path), SamplingHooks), DosError::None);
    const WorkProgress& progress = TextFileProgress(*file);
    EXPECT_EQ(progress.step, WorkStep::Reading);
    EXPECT_EQ(Named(progress), path);
    EXPECT_TRUE(progress.sizeKnown);
    EXPECT_EQ(progress.size, lineCount * 6);
    EXPECT_EQ(progress.bytesRead, 0u);
    uint64_t lines = 0;
    uint16_t longest = 0;
    Text<255> line;
    ASSERT_EQ(CountTextLines(*file, lines, longest, line), DosError::None);
    ASSERT_EQ(Samples.size(), 4u) << "a check before each of the four reads";
    for (size_t n = 0; n < Samples.size(); ++n) {
        EXPECT_EQ(Samples[n].bytesRead, std::min<uint64_t>(n * TextBlockSize, lineCount * 6)) << n;
        EXPECT_EQ(Samples[n].lines, std::min<uint64_t>((n * TextBlockSize + 1) / 6, lineCount)) << n;
    }
    EXPECT_EQ(progress.bytesRead, lineCount * 6);
    EXPECT_EQ(progress.lines, lineCount);
    ASSERT_EQ(ReopenTextFile(*file), DosError::None);
    ASSERT_EQ(ReadTextLine(*file, line), DosError::None);
    EXPECT_EQ(progress.bytesRead, TextBlockSize);
    EXPECT_EQ(progress.lines, 1u);
}

// Standard input has a size when it is a regular file: the bytes from where
// it stands; a pipe has none.
TEST_F(TextFileTest, StandardInputHasTheSizeLeftOfARegularFile) {
    const std::string path = directory / "input.txt";
    WriteFile(path, std::string(1000, 'x'));
    const int input = open(path.c_str(), O_RDONLY);
    ASSERT_GE(input, 0);
    ASSERT_EQ(lseek(input, 100, SEEK_SET), 100);
    const int saved = dup(0);
    dup2(input, 0);
    close(input);
    const DosError opened = OpenTextFile(*file, Name(""), TestHooks);
    dup2(saved, 0);
    close(saved);
    ASSERT_EQ(opened, DosError::None);
    EXPECT_TRUE(TextFileProgress(*file).sizeKnown);
    EXPECT_EQ(TextFileProgress(*file).size, 900u);
    auto piped = std::make_unique<TextFile>();
    WithStandardInput("abc\r\n", [&] {
        ASSERT_EQ(OpenTextFile(*piped, Name(""), TestHooks), DosError::None);
        EXPECT_FALSE(TextFileProgress(*piped).sizeKnown);
    });
}

// An open that a signal cuts short while it waits for the writer of a
// named pipe says so, with the pipe's name; then the pipe is read, of no
// known size.
TEST_F(TextFileTest, AnOpenWaitingForAWriterSaysSo) {
    const std::string fifo = directory / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct sigaction action = {};
    struct sigaction saved = {};
    action.sa_handler = CountInterruption;  // no SA_RESTART: the open's wait ends with EINTR
    sigaction(SIGUSR1, &action, &saved);
    const pid_t parent = getpid();
    const pid_t writer = fork();
    if (writer == 0) {
        InterruptWhenWaiting(parent);  // while the open waits for a writer
        usleep(100000);
        const int descriptor = open(fifo.c_str(), O_WRONLY);
        _exit(write(descriptor, "abc\r\n", 5) == 5 ? 0 : 1);
    }
    Sampled = file.get();
    Samples.clear();
    if (OpenWithWriter(*file, fifo, writer, SamplingHooks)) {
        EXPECT_EQ(Samples.size(), 1u);
        if (!Samples.empty()) {
            EXPECT_EQ(Samples[0].step, WorkStep::WaitingForWriter);
            EXPECT_EQ(Named(Samples[0]), fifo);
        }
        EXPECT_EQ(TextFileProgress(*file).step, WorkStep::Reading);
        EXPECT_FALSE(TextFileProgress(*file).sizeKnown);
    }
    waitpid(writer, nullptr, 0);
    sigaction(SIGUSR1, &saved, nullptr);
}

}  // namespace
