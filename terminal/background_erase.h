// Whether the terminal fills the cells it erases with the current
// background colour (terminfo's "bce"), as most terminals do, or with its
// own default background. Only where it does can an erase stand for a run
// of blanks in a colour.
#pragma once

// For the terminal TERM names (null or empty: none): what its compiled
// terminfo entry says, looked up where the system's terminfo library looks
// ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then the system's folders); no
// entry found, or one that cannot be read, says no. tmux is the exception:
// it fills an erase with the current background and redraws it so on any
// terminal it runs on, though its entries leave "bce" out.
bool TerminalErasesInBackground(const char* term);
