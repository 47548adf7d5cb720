// The programs end to end in each locale: run on a pseudo-terminal of the
// test's own with LC_ALL set, keys typed as the locale's bytes, and every
// byte they send played on a strict terminal of the locale's character set,
// which faults on any byte the set does not define. tmux takes every
// program's output as UTF-8 and drops other bytes, so it serves only for
// the ASCII locales, where it shows the line drawing as such.
//
// The Latin locales are made with localedef in a directory of the suite's
// own (LOCPATH), removed at its end.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_screens.h"
#include "pty_session.h"
#include "strict_terminal.h"

namespace {

using namespace std::chrono_literals;

const std::string F9 = "\x1b[20~";
const std::string F10 = "\x1b[21~";

// A locale the programs run in.
struct Locale {
    const char* name;     // LC_ALL
    const char* codeset;  // its character set, as iconv names it
    bool made;            // made by localedef for the suite; else the system's own (or none at all)
};

constexpr Locale C{"C", "ANSI_X3.4-1968", false};
constexpr Locale Posix{"POSIX", "ANSI_X3.4-1968", false};
constexpr Locale CUtf8{"C.UTF-8", "UTF-8", false};
constexpr Locale Baltic{"lt_LT.ISO-8859-13", "ISO-8859-13", true};
constexpr Locale Latin1{"en_US.ISO-8859-1", "ISO-8859-1", true};
// Named but not installed: its set is taken from the name after the dot.
constexpr Locale BalticNotInstalled{"lt_LT.ISO-8859-13", "ISO-8859-13", false};

class LocaleRun : public testing::Test {
protected:
    static std::string& Locales() {
        static std::string directory;
        return directory;
    }

    static void SetUpTestSuite() {
        char pattern[] = "/tmp/locale_e2e.XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        const std::string directory = pattern;
        const std::string make = "localedef -i lt_LT -f ISO-8859-13 " + directory + "/lt_LT.ISO-8859-13 && " +
                                 "localedef -i en_US -f ISO-8859-1 " + directory + "/en_US.ISO-8859-1";
        if (std::system(("(" + make + ") >/dev/null 2>&1").c_str()) == 0) {
            Locales() = directory;
        } else {
            std::filesystem::remove_all(directory);
        }
    }

    static void TearDownTestSuite() {
        if (!Locales().empty()) std::filesystem::remove_all(Locales());
        Locales().clear();
    }

    // Skips a locale the suite could not make.
    bool Available(const Locale& locale) const { return !locale.made || !Locales().empty(); }

    // The environment a program runs in for `locale`.
    std::vector<std::string> Environment(const Locale& locale) const {
        std::vector<std::string> environment{std::string("LC_ALL=") + locale.name};
        if (locale.made) environment.push_back("LOCPATH=" + Locales());
        return environment;
    }
};

// A program on a pseudo-terminal of its own, started in `directory`, all it
// sends kept.
class PtyRun {
public:
    PtyRun(const char* program, const std::vector<std::string>& environment, const std::string& directory = ".")
        : environment_(environment) {
        for (const std::string& entry : environment_) pointers_.push_back(entry.c_str());
        pointers_.push_back(nullptr);
        const char* const argv[] = {program, nullptr};
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(directory);
        started_ = StartPty(session_, argv, 80, 25, pointers_.data());
        std::filesystem::current_path(here);
    }
    ~PtyRun() { ClosePty(session_); }

    bool Started() const { return started_; }

    // Reads until `marker` has come (or it is quiet for long).
    bool WaitFor(const std::string& marker) {
        const size_t before = session_.received;
        const PtyOutput output = ReadUntilQuiet(session_, 3s, marker, 10s);
        Keep(before);
        return output.markerSeen || sent_.find(marker) != std::string::npos;
    }
    void Quiet() {
        const size_t before = session_.received;
        ReadUntilQuiet(session_, 300ms);
        Keep(before);
    }
    void Type(const std::string& bytes) {
        const size_t before = session_.received;
        SendPty(session_, bytes);
        Keep(before);
    }
    int Signal(int signal) {
        kill(session_.child, signal);
        return Exit();
    }
    // Waits for the end, then takes what is still on its way from the
    // terminal: the program may be gone before all it wrote is read.
    int Exit() {
        const size_t before = session_.received;
        const int status = WaitPtyExit(session_);
        ReadUntilQuiet(session_, 200ms);
        Keep(before);
        return status;
    }
    const std::string& Sent() const { return sent_; }

private:
    void Keep(size_t before) {
        const size_t fresh = session_.received - before;
        sent_ += session_.recent.substr(session_.recent.size() - fresh);
    }

    std::vector<std::string> environment_;
    std::vector<const char*> pointers_;
    PtySession session_;
    bool started_ = false;
    std::string sent_;
};

// What the strict terminal makes of all a run sent; the run played cleanly.
void Played(StrictTerminal& terminal, const std::string& sent) {
    terminal.Play(sent);
    EXPECT_EQ(terminal.Fault(), "");
    EXPECT_FALSE(terminal.Pending());
}

struct ZorvikCase {
    Locale locale;
    std::string typed;       // key bytes in the locale's set
    const char* note;        // row 3, columns 2-56
    const char* interior4;   // window 3's fourth row, with what was typed
    const char* doubleTop;   // window 3's top edge after F9
};

// zorvik up to an F9, then ended by SIGTERM: its handler's restore puts
// G0 back to ASCII too.
TEST_F(LocaleRun, ZorvikDrawsInTheLocalesCharacterSet) {
    const char* const noteAscii = "Apatine ekrano eilute apraso programos valdymo klavisus";
    const char* const noteLithuanian = "Apatinė ekrano eilutė aprašo programos valdymo klavišus";
    const char* const single = "┌────────── 3 ──────────┐";
    const ZorvikCase cases[] = {
        {C, "az", noteAscii, "visus az               ", single},
        {Posix, "a\xE0z", noteAscii, "visus az               ", single},
        {CUtf8, "ąž", noteLithuanian, "višus ąž               ", "╔══════════ 3 ══════════╗"},
        {Baltic, "\xE0\xFE", noteLithuanian, "višus ąž               ", single},
        {BalticNotInstalled, "\xE0\xFE", noteLithuanian, "višus ąž               ", single},
        {Latin1, "\xE4\x85\xF6", noteAscii, "visus äö               ", single},
    };
    for (const ZorvikCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale.name) + (c.locale.made ? " (made)" : ""));
        if (!Available(c.locale)) {
            std::printf("skipped %s: localedef could not make it here\n", c.locale.name);
            continue;
        }
        PtyRun run(ZORVIK, Environment(c.locale));
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(run.WaitFor("Enter !"));
        run.Type("\r");
        ASSERT_TRUE(run.WaitFor("valdymo"));
        run.Quiet();
        run.Type(c.typed);
        run.Quiet();
        run.Type(F9);
        run.Quiet();
        EXPECT_EQ(run.Signal(SIGTERM), 128 + SIGTERM);
        StrictTerminal terminal(c.locale.codeset);
        Played(terminal, run.Sent());
        EXPECT_EQ(terminal.Text(3, 2, 56), c.note) << terminal.Dump();
        EXPECT_EQ(terminal.Text(5, 8, 37), "┌──────────── 1 ─────────────┐");
        EXPECT_EQ(terminal.Text(22, 28, 50), c.interior4);
        EXPECT_EQ(terminal.Text(18, 27, 51), c.doubleTop);
        EXPECT_TRUE(terminal.CursorShown() && terminal.Autowrap());
        EXPECT_EQ(terminal.NeedlessG0Switches(), 0);
        if (std::string(c.locale.codeset) == "UTF-8") {
            EXPECT_EQ(terminal.G0Switches(), 0);
        } else {
            EXPECT_TRUE(terminal.AsciiInG0());
        }
    }
}

// The codes GetKey gives for letters typed in the locale's set: the
// Lithuanian ones arrive, a C1 control does not.
TEST_F(LocaleRun, LettersTypedInTheLocalesSetArrive) {
    struct Case {
        Locale locale;
        std::string typed;
        const char* shown;  // row 2 of key_echo's screen
    };
    const Case cases[] = {
        {Baltic, "\xE0\xE8\xE6\xEB\xE1\xF0\xF8\xFB\xFE\xC0\xDE",
         "D0=ą D1=č D2=ę D3=ė D4=į D5=š D6=ų D7=ū D8=ž B5=Ą CF=Ž "},
        {Latin1, "\xE4\x85\xF6\xFC\xD7", "84=ä 94=ö 81=ü 9E=× "},
        {CUtf8, "ąčęėįšųūž", "D0=ą D1=č D2=ę D3=ė D4=į D5=š D6=ų D7=ū D8=ž "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name);
        if (!Available(c.locale)) {
            std::printf("skipped %s: localedef could not make it here\n", c.locale.name);
            continue;
        }
        PtyRun run(KEY_ECHO, Environment(c.locale));
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(run.WaitFor("keys:"));
        run.Quiet();
        run.Type(c.typed);
        run.Quiet();
        run.Type("q");
        EXPECT_EQ(run.Exit(), 0);
        StrictTerminal terminal(c.locale.codeset);
        Played(terminal, run.Sent());
        EXPECT_EQ(terminal.Text(2, 1, static_cast<int>(Utf8Characters(c.shown).size())), c.shown) << terminal.Dump();
    }
}

// A file name typed in Latin-1 opens the file of that Latin-1 name.
TEST_F(LocaleRun, FileviewOpensAFileNamedInTheLocalesSet) {
    struct Case {
        Locale locale;
        const char* report;
    };
    const Case cases[] = {
        {Latin1, "Faile buvo 2 eiluciu."},
        {Baltic, "Faile buvo 2 eilučių."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name);
        if (!Available(c.locale)) {
            std::printf("skipped %s: localedef could not make it here\n", c.locale.name);
            continue;
        }
        FixtureDirectory files("locale_e2e_names");
        files.Write("\xE4\xF6.txt", "first\r\nsecond\r\n");
        PtyRun run(FILEVIEW, Environment(c.locale), files.Path(""));
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(run.WaitFor("vardas"));
        run.Quiet();
        run.Type("\xE4\xF6.txt\r");
        ASSERT_TRUE(run.WaitFor("(t/n)"));
        run.Quiet();
        StrictTerminal report(c.locale.codeset);
        report.Play(run.Sent());
        EXPECT_NE(report.Dump().find(c.report), std::string::npos) << report.Dump();
        EXPECT_NE(report.Dump().find("äö.txt"), std::string::npos) << "the name echoed as typed";
        run.Type("n");
        EXPECT_EQ(run.Exit(), 0);
        StrictTerminal terminal(c.locale.codeset);
        Played(terminal, run.Sent());
    }
}

// In tmux, which shows what the line-drawing set draws: zorvik's frames in
// the C and POSIX locales, and G0 in ASCII for what comes after it.
TEST(LocaleInTmux, ZorvikFramesInTheAsciiLocalesAreLineDrawing) {
    for (const char* locale : {"LC_ALL=C", "LC_ALL=POSIX"}) {
        SCOPED_TRACE(locale);
        TmuxPane pane(ZORVIK, 80, 25, locale);
        const CapturedScreen start =
            pane.WaitFor([](const CapturedScreen& s) { return s.Text(3, 2, 28) == "Paspauskite klavisa Enter !"; });
        EXPECT_EQ(start.Text(3, 2, 28), "Paspauskite klavisa Enter !") << start.Dump();
        EXPECT_EQ(start.Text(2), "┌" + Repeat("─", 78) + "┐");
        EXPECT_EQ(start.Text(25, 3, 28), "F9-  Remelio tipo keitimas");
        pane.Keys({"Enter"});
        pane.WaitFor([](const CapturedScreen& s) { return s.Text(18, 27, 27) == "┌"; });
        // The double frame F9 draws is drawn with single lines; the next F9's
        // blank one shows the key was taken.
        pane.Keys({"F9"});
        pane.Keys({"F9"});
        pane.WaitFor([](const CapturedScreen& s) { return s.Text(18, 27, 27) == " "; });
        pane.Keys({"F9"});
        const CapturedScreen windows = pane.WaitFor([](const CapturedScreen& s) { return s.Text(18, 27, 27) == "┌"; });
        EXPECT_EQ(windows.Text(18, 27, 51), "┌────────── 3 ──────────┐") << windows.Dump();
        EXPECT_EQ(windows.Text(19, 27, 51), "│Aktyvus langas. Rinkite│");
        EXPECT_EQ(windows.Text(23, 27, 51), "└" + Repeat("─", 23) + "┘");
        EXPECT_EQ(windows.Text(5, 8, 37), "┌──────────── 1 ─────────────┐");
        EXPECT_EQ(windows.Text(3, 2, 56), "Apatine ekrano eilute apraso programos valdymo klavisus");
        pane.Keys({"F10"});
        EXPECT_EQ(pane.WaitExit(), 0);
        pane.WriteToTerminal("\x1b[1;1Hqqq");
        const CapturedScreen after = pane.WaitFor([](const CapturedScreen& s) { return s.Text(1, 1, 3) != "___"; });
        EXPECT_EQ(after.Text(1, 1, 3), "qqq") << "G0 left in line drawing would show ───";
    }
}

// A terminal of 80 x 24 under LANG=C: the size notice on its last row in
// reverse video, its '×' as 'x', the frames above it still line drawing;
// at the end the notice taken down.
TEST(LocaleInTmux, SizeNoticeInTheCLocaleIsAscii) {
    TmuxPane pane(ZORVIK, 80, 24, "unset LC_ALL LC_CTYPE; LANG=C");
    const std::string notice = "needs 80 x 25; this terminal is 80 x 24";
    const CapturedScreen start = pane.WaitFor([&](const CapturedScreen& s) { return s.Text(24, 1, 39) == notice; });
    EXPECT_EQ(start.Text(24, 1, 39), notice) << start.Dump();
    EXPECT_EQ(start.Text(24, 40), std::string(41, ' '));
    EXPECT_TRUE(start.At(1, 24).reverse && start.At(80, 24).reverse);
    EXPECT_EQ(start.Text(2), "┌" + Repeat("─", 78) + "┐");
    EXPECT_EQ(start.Text(3, 2, 28), "Paspauskite klavisa Enter !");
    pane.Keys({"Enter"});
    pane.WaitFor([](const CapturedScreen& s) { return s.Text(18, 27, 27) == "┌"; });
    pane.Keys({"F10"});
    EXPECT_EQ(pane.WaitExit(), 0);
    const CapturedScreen left = pane.Capture();
    EXPECT_EQ(left.Text(24).find("needs"), std::string::npos) << left.Dump();
    EXPECT_FALSE(left.At(1, 24).reverse);
}

}  // namespace
