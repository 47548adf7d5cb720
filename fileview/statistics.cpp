// fileview's main sequence: the question panel, the line statistics of the
// file, the report, and the answer that leads to the pager.
#include <cstddef>
#include <cstdint>

#include "console.h"
#include "error_locations.h"
#include "fileview.h"
#include "fileview_texts.h"
#include "panels.h"
#include "text.h"
#include "text_file.h"

namespace {

// Lines per page of the text panel: its 20th row is left for the wait.
constexpr int16_t PageLines = 19;
// Characters of the typed line that name the file.
constexpr size_t FileNameMax = 20;
// The console serves the reader: lines typed in the panel when the standard
// input is the terminal; the break, a lost terminal and a continue noticed
// meanwhile, the terminal watched while the reader reads; file names
// in the locale's character set.
constexpr ReaderHooks ConsoleHooks{ReadTypedLine, CheckInterrupts, StandardInputIsKeyboard, StartLongWork,
                                   EndLongWork, FileNameInLocale};

TextFile SourceFile;         // the file examined; stays open after counting
uint64_t LineCount = 0;      // kept wide so that any count is reported exactly
uint16_t LongestLine = 0;    // 0 to 255: longer lines count as 255
uint8_t SavedAttribute = 0;  // CurrentAttribute as the main sequence found it
Text<255> LineBuffer;        // the line last read while counting

// Asks for the name, opens the file and reads it to its end, counting.
void CountLines(TextFile& file, uint64_t& lines, uint16_t& longest) {
    WriteLine(FileNamePrompt.View());
    WriteLine(FileNameHint.View());
    Text<FileNameMax> name;
    ReadLine(name);
    ShowLongWorkProgress(TextFileProgress(file));
    if (const DosError error = OpenTextFile(file, name.View(), ConsoleHooks); error != DosError::None) {
        RuntimeError(error, Location::StatisticsOpen);
    }
    // The counter makes the end-of-file tests and the reads itself and
    // returns one code for both: a failure there is a read of the file.
    if (const DosError error = CountTextLines(file, lines, longest, LineBuffer); error != DosError::None) {
        RuntimeError(error, Location::StatisticsRead);
    }
}

void WriteReport() {
    WriteText(LineCountBefore.View());
    WriteText(LineCount);  // unsigned, so that every count comes out exact
    WriteLine(LineCountAfter.View());
    WriteText(LongestLineBefore.View());
    WriteLine(int64_t{LongestLine});
}

// a to z become A to Z; every other byte, 0 of an extended key too, stays.
uint8_t UpperCase(uint8_t key) { return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 0x20) : key; }

}  // namespace

void RunFileview() {
    SavedAttribute = CurrentAttribute;
    OpenPanel(QuestionPanel);
    CountLines(SourceFile, LineCount, LongestLine);
    WriteReport();
    WriteText(ShowTextQuestion.View());
    if (UpperCase(GetKey()) == 'T') {
        WriteText(NextPageHint.View());
        OpenPanel(TextPanel);
        ShowPages(PageLines, SourceFile);
    }
    SetWindow(1, 1, 80, 25);
    CurrentAttribute = SavedAttribute;
    ClearWindow();
}
