// Whether the terminal fills the cells it erases with the current
// background colour (terminfo's "bce"), as most terminals do, or with its
// own default background. Only where it does can an erase stand for a run
// of blanks in a colour.
#pragma once

// For the terminal TERM names (null or empty: none): what its compiled
// terminfo entry says, looked up where the system's terminfo library looks
// ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then the system's folders); no
// entry found, or one that cannot be read, says no. (tmux, whose entries
// leave "bce" out, does show an erase in the current background, but keeps
// the colour only for the cells of a row written before: what it restores
// of the row, as capture-pane does, loses it past them; so there too the
// blanks are written.)
bool TerminalErasesInBackground(const char* term);
