// The programs in each character set, on a scripted terminal: zorvik's
// screens played on a strict terminal of the set (frames in line drawing
// where the set lacks them, texts transliterated, typed letters read in the
// set, G0 restored in ASCII), and fileview's file names in the set.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "demo.h"
#include "scripted_terminal.h"
#include "strict_terminal.h"
#include "terminal.h"
#include "text_file.h"

namespace {

constexpr char Ascii[] = "ANSI_X3.4-1968";
constexpr char Latin1[] = "ISO-8859-1";
constexpr char Baltic[] = "ISO-8859-13";

const std::string F9 = "\x1b[20~";
const std::string F10 = "\x1b[21~";

// A scripted terminal whose screen is played on a strict terminal each time
// the program reads keys: `screens` holds what it showed at each read.
class WatchedTerminal final : public TerminalPort {
public:
    explicit WatchedTerminal(const char* codeset) : model(codeset) {}

    ScriptedTerminal script;
    StrictTerminal model;
    std::vector<std::string> screens;

    ReadStatus Read(uint8_t* buffer, size_t capacity, int timeoutMs, size_t& received) override {
        CatchUp();
        screens.push_back(model.Dump());
        return script.Read(buffer, capacity, timeoutMs, received);
    }
    WriteStatus Write(const uint8_t* bytes, size_t length) override { return script.Write(bytes, length); }
    void Size(int& columns, int& rows) override { script.Size(columns, rows); }
    void DropInput() override { script.DropInput(); }

    // Plays what was sent since the last time.
    void CatchUp() {
        model.Play(script.sent.substr(played_));
        played_ = script.sent.size();
    }

private:
    size_t played_ = 0;
};

// Row `row` (1-based), columns [from, to], of a screen as Dump() gives it.
std::string Cells(const std::string& dump, int row, int from, int to) {
    size_t start = 0;
    for (int n = 1; n < row; ++n) start = dump.find("|\n", start) + 2;
    std::string line = dump.substr(start, dump.find("|\n", start) - start);
    std::string cells;
    int column = 1;
    for (size_t at = 0; at < line.size(); ++column) {
        const auto lead = static_cast<unsigned char>(line[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (column >= from && column <= to) cells += line.substr(at, length);
        at += length;
    }
    return cells;
}

struct SetCase {
    const char* codeset;
    std::string typed;      // key bytes in the set
    const char* note;       // row 3, columns 2-56
    const char* keyBar;     // row 25, columns 3-28
    const char* interior2;  // window 3's second row
    const char* interior4;  // its fourth, with what was typed
    const char* doubleTop;  // window 3's top edge after F9
};

// zorvik through its start screen, some typing and an F9: every byte it
// sends is one the set has, and what the terminal shows reads right.
TEST(LocaleScreens, ZorvikInEachCharacterSet) {
    const SetCase cases[] = {
        {"UTF-8", "ąž", "Apatinė ekrano eilutė aprašo programos valdymo klavišus", "F9-  Rėmelio tipo keitimas",
         " tekstą šiame lange arb", "višus ąž               ", "╔══════════ 3 ══════════╗"},
        {Ascii, "a\xE0z", "Apatine ekrano eilute apraso programos valdymo klavisus", "F9-  Remelio tipo keitimas",
         " teksta siame lange arb", "visus az               ", "┌────────── 3 ──────────┐"},
        {Latin1, "\xE4\x85\xF6", "Apatine ekrano eilute apraso programos valdymo klavisus", "F9-  Remelio tipo keitimas",
         " teksta siame lange arb", "visus äö               ", "┌────────── 3 ──────────┐"},
        {Baltic, "\xE0\xFE", "Apatinė ekrano eilutė aprašo programos valdymo klavišus", "F9-  Rėmelio tipo keitimas",
         " tekstą šiame lange arb", "višus ąž               ", "┌────────── 3 ──────────┐"},
    };
    const std::vector<WindowRecord> startWindows(Windows, Windows + 3);
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.codeset);
        WatchedTerminal terminal(c.codeset);
        AttachConsole(terminal, c.codeset);
        std::copy(startWindows.begin(), startWindows.end(), Windows);
        FrameStyle = 0;
        CurrentWindow = 0;
        // A pause before each key, so that the screen is shown at each.
        terminal.script.Feed({"", "\r", "", c.typed, "", F9, "", F10});
        ShowStartScreen();
        RunWindowStage();
        const std::string& screen = terminal.screens.back();
        EXPECT_EQ(Cells(screen, 3, 2, 56), c.note) << screen;
        EXPECT_EQ(Cells(screen, 25, 3, 28), c.keyBar);
        EXPECT_EQ(Cells(screen, 5, 8, 37), "┌──────────── 1 ─────────────┐");
        EXPECT_EQ(Cells(screen, 6, 8, 37), "│Pasyvus langas              │");
        EXPECT_EQ(Cells(screen, 20, 28, 50), c.interior2);
        EXPECT_EQ(Cells(screen, 22, 28, 50), c.interior4);
        EXPECT_EQ(Cells(screen, 18, 27, 51), c.doubleTop);
        LeaveTerminal();
        terminal.CatchUp();
        EXPECT_EQ(terminal.model.Fault(), "");
        EXPECT_FALSE(terminal.model.Pending());
        EXPECT_TRUE(terminal.model.CursorShown() && terminal.model.Autowrap());
        EXPECT_EQ(terminal.model.NeedlessG0Switches(), 0);
        // UTF-8 never touches G0; another set restores it in ASCII.
        const std::string& sent = terminal.script.sent;
        const std::string restore = "\x1b[0m\x1b[?7h\x1b[?1036r\x1b]112\a\x1b[?25h";
        if (std::string(c.codeset) == "UTF-8") {
            EXPECT_EQ(sent.find("\x1b("), std::string::npos);
            EXPECT_EQ(sent.substr(sent.size() - restore.size()), restore);
        } else {
            EXPECT_EQ(sent.substr(sent.size() - restore.size() - 3), "\x1b(B" + restore);
            EXPECT_TRUE(terminal.model.AsciiInG0());
        }
    }
}

// The reader as fileview hands it a disk file: nothing typed, nothing to
// check or watch, the name in the locale's set as the console gives it.
bool NoTypedLine(uint8_t*, size_t, size_t& length) {
    ADD_FAILURE() << "the reader asked for a typed line";
    length = 0;
    return false;
}
void NothingToDo() {}
bool NotTheKeyboard() { return false; }
constexpr ReaderHooks FileHooks{NoTypedLine, NothingToDo, NotTheKeyboard, NothingToDo, NothingToDo, FileNameInLocale};

// A file name typed in code page 775 opens the file of that name in the
// set: in UTF-8 as ever, in Latin-1 as Latin-1 bytes; a character the set
// lacks names no file, nor a directory before a '/'.
TEST(LocaleScreens, FileViewNamesFilesInTheCharacterSet) {
    char pattern[] = "/tmp/locale_names.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    std::ofstream(directory + "/\xE4\xF6.txt", std::ios::binary) << "Latin-1\r\n";
    std::ofstream(directory + "/äö.txt", std::ios::binary) << "UTF-8\r\n";
    struct Case {
        const char* codeset;
        std::string name;  // after the directory, in code page 775
        DosError error;
        const char* firstLine;
    };
    const Case cases[] = {
        {Latin1, "\x84\x94.txt", DosError::None, "Latin-1"},       // äö
        {"UTF-8", "\x84\x94.txt", DosError::None, "UTF-8"},        //
        {Baltic, "\x84\x94.txt", DosError::None, "Latin-1"},       // ä and ö are the same bytes in ISO-8859-13
        {Latin1, "\xD3.txt", DosError::FileNotFound, ""},          // ė: not in Latin-1
        {Latin1, "\xD3/\x84\x94.txt", DosError::PathNotFound, ""},  // nor a directory named with it
        {Ascii, "\x84\x94.txt", DosError::FileNotFound, ""},       //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codeset) + " " + c.name);
        ScriptedTerminal terminal;
        AttachConsole(terminal, c.codeset);
        const std::string name = directory + "/" + c.name;
        auto file = std::make_unique<TextFile>();
        EXPECT_EQ(OpenTextFile(*file, Bytes(name), FileHooks), c.error);
        if (c.error != DosError::None) continue;
        Text<255> line;
        ASSERT_EQ(ReadTextLine(*file, line), DosError::None);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.chars), line.length), c.firstLine);
        EXPECT_EQ(CloseTextFile(*file), DosError::None);
    }
    std::filesystem::remove_all(directory);
}

}  // namespace
