// fileview and its line scan on an emulated processor without AVX2 and
// without the newer bit-count instructions (qemu's Nehalem, an x86-64 of
// 2008), which stops a program at the first instruction it lacks: the line
// scan chooses the kernel that processor runs and passes its tests, and
// fileview counts a file right, end to end in tmux. Skipped where
// qemu-x86_64 is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell_tools.h"
#include "tmux_pane.h"

namespace {

const std::string Emulated = "qemu-x86_64 -cpu Nehalem ";

bool EmulatorInstalled() {
    return std::system("command -v qemu-x86_64 >/dev/null 2>&1") == 0;
}

// Why the run on the emulated processor cannot be made here; null when it can.
const char* CannotEmulate() {
    if (SANITIZED_BUILD) return "the sanitizers' shadow memory is more than the emulator maps (the plain build runs)";
    if (!EmulatorInstalled()) return "qemu-x86_64 is not installed (Debian: qemu-user)";
    return nullptr;
}

// The kernels the emulated processor lacks are skipped there; the test of
// the choice is run there.
TEST(OlderProcessor, LineScanChoosesItsKernelAndPassesItsTests) {
    if (const char* reason = CannotEmulate()) GTEST_SKIP() << "not run on a processor without AVX2: " << reason;
    const ShellRun run = RunShell("EXPECTED_SCAN_KERNEL=" EXPECTED_KERNEL " " + Emulated + LINE_SCAN_TEST + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[       OK ] LineScanKernels.TheExpectedKernelIsChosen"), std::string::npos)
        << run.output;
}

// Lines of every kind the scan tells apart: short ones, lines longer than a
// scan block, lines longer than the kept 255, over more than two read
// blocks, and a SUB that ends the file before bytes that are never read.
struct Fixture {
    std::string bytes;
    uint64_t lines = 0;
    uint64_t longest = 0;
};

Fixture MixedLines() {
    Fixture fixture;
    uint64_t state = 12345;
    const std::string letters(300, 'q');
    while (fixture.bytes.size() < (size_t{5} << 19)) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t kind = (state >> 33) % 100;
        const uint64_t length = kind < 80 ? kind % 5 : kind < 98 ? 60 + kind : 256 + kind;
        fixture.bytes += letters.substr(0, length) + (kind % 3 == 0 ? "\r" : "\r\n");
        fixture.lines += 1;
        fixture.longest = std::max<uint64_t>(fixture.longest, std::min<uint64_t>(length, 255));
    }
    fixture.bytes += "last\x1a\r\nnot read\r\n";
    fixture.lines += 1;
    return fixture;
}

TEST(OlderProcessor, FileviewCountsRight) {
    if (const char* reason = CannotEmulate()) GTEST_SKIP() << "not run on a processor without AVX2: " << reason;
    const Fixture fixture = MixedLines();
    FixtureDirectory files("older_processor");
    files.Write("mixed.txt", fixture.bytes);
    TmuxPane pane(files.Command(Emulated + FILEVIEW));
    pane.WaitForText(1, "Tiriamo failo vardas -", std::chrono::seconds(30));
    pane.Literal("mixed.txt");
    pane.Keys({"Enter"});
    const std::string lines = "Faile buvo " + std::to_string(fixture.lines) + " eilučių. ";
    const std::string longest = "Didžiausias eilutės  ilgis yra: " + std::to_string(fixture.longest) + " ";
    const CapturedScreen screen = pane.WaitForText(6, "(t/n)?", std::chrono::seconds(60));
    EXPECT_EQ(screen.Text(4).rfind(lines, 0), 0u) << screen.Dump();
    EXPECT_EQ(screen.Text(5).rfind(longest, 0), 0u) << screen.Dump();
    EXPECT_EQ(fixture.longest, 255u) << "the fixture has lines over 255 bytes";
    pane.Keys({"n"});
    EXPECT_EQ(pane.WaitExit(std::chrono::seconds(30)), 0);
}

}  // namespace
