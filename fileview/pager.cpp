// The pager: the file again from its start (the standard input from where it
// stands), one page of lines at a time in the current window, each page
// followed by a wait for Enter. Where the lines land on the panel is the
// console's own wrapping and scrolling.
#include <cstdint>

#include "console.h"
#include "error_locations.h"
#include "fileview.h"
#include "text.h"
#include "text_file.h"

namespace {

bool AtEnd(TextFile& file) {
    bool atEnd = false;
    if (const DosError error = TextEndOfFile(file, atEnd); error != DosError::None) {
        RuntimeError(error, Location::PagerEndOfFile);
    }
    return atEnd;
}

// Writes lines until the end of the file or a full page, the end tested
// first; at least one line, an empty one at the end of the file.
void ShowPage(int16_t pageLines, TextFile& file) {
    Text<255> line;
    int16_t counter = 0;
    do {
        if (const DosError error = ReadTextLine(file, line); error != DosError::None) {
            RuntimeError(error, Location::PagerRead);
        }
        WriteLine(line.View());
        ++counter;
    } while (!AtEnd(file) && counter != pageLines);
}

}  // namespace

void ShowPages(int16_t pageLines, TextFile& file) {
    if (const DosError error = ReopenTextFile(file); error != DosError::None) RuntimeError(error, Location::PagerOpen);
    do {
        ShowPage(pageLines, file);
        ReadLine();  // typed characters are echoed, then dropped
    } while (!AtEnd(file));
    if (const DosError error = CloseTextFile(file); error != DosError::None) RuntimeError(error, Location::PagerClose);
}
