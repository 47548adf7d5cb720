// A strict terminal of the tests' own, for whole streams the programs send in
// any character set: it plays only what the presenter may send (the cursor
// moves, the erase to the row's end, colours and modes it uses, the OSC
// strings of the cursor colour, ESC ( 0 and ESC ( B, BEL, CR) and the
// characters of its set, and faults on anything else: an unknown or cut sequence, a control byte, a C1
// control, a byte the set does not define, a write past its edge, and any
// use of a cursor position that real terminals disagree about (after the
// last column is written, or before the cursor is placed). It keeps each
// cell's character and colours.
#pragma once

#include <iconv.h>

#include <string>
#include <vector>

// The colours of a shown cell: the terminal's own from before the program
// (Untouched), its own after SGR 0 (Default), a palette number
// (IndexedColour) or 24-bit red, green and blue (0xRRGGBB).
inline constexpr int UntouchedColour = -2;
inline constexpr int DefaultColour = -1;
// The foreground of a cell blanked by an erase, which shows no character.
inline constexpr int ErasedColour = -3;
constexpr int IndexedColour(int colour) { return 0x1000000 | colour; }

struct ShownCell {
    char32_t glyph = U'\uFFFD';  // U+FFFD: never written
    int foreground = UntouchedColour;
    int background = UntouchedColour;
    bool blink = false;
    bool reverse = false;
};

// What a terminal is played: all that the presenter sends, from the set-up
// to the restore, from a cursor at the top left; or only what the screen
// diff may send in UTF-8 once the set-up is done (the cursor placed,
// cursor-forward, CR, the erase to the row's end, colours, reverse video,
// the cursor shown or hidden, the update bracket, and characters, with
// autowrap off), from a cursor not known yet.
enum class Repertoire { Presenter, ScreenDiff };

class StrictTerminal {
public:
    // `codeset` as iconv names it: "UTF-8", "ISO-8859-13", "ANSI_X3.4-1968" ...
    StrictTerminal(const std::string& codeset, int columns = 80, int rows = 25,
                   Repertoire repertoire = Repertoire::Presenter);
    ~StrictTerminal();
    StrictTerminal(const StrictTerminal&) = delete;
    StrictTerminal& operator=(const StrictTerminal&) = delete;

    // Plays the bytes; they may end anywhere, even inside a sequence.
    void Play(const std::string& bytes);

    // The first fault, with the offset of its byte in all played; "" for none.
    const std::string& Fault() const { return fault_; }
    // Whether a sequence or character is left cut short at the end.
    bool Pending() const { return !pending_.empty() || !sequence_.empty(); }

    // The window takes a new size: what fits stays, the new area is as
    // never written, and the cursor is not known until it is placed.
    void Resize(int columns, int rows);
    // Whether an erase fills with the current background (terminfo's bce),
    // rather than with the terminal's own.
    void SetEraseFillsBackground(bool fills) { eraseFillsBackground_ = fills; }
    // Every cell as never written, and the cursor not known: a terminal
    // cleared by the set-up after a resize, as far as the diff may rely on.
    void Clear();

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    // The character shown at 1-based (column, row); U+FFFD where none was written.
    char32_t At(int column, int row) const;
    // The cell at 0-based (column, row), with its colours.
    const ShownCell& CellAt(int column, int row) const;
    // The cursor, 0-based, when the terminal knows it.
    bool CursorKnown() const { return rowKnown_ && columnKnown_; }
    int CursorColumn() const { return column_; }
    int CursorRow() const { return row_; }
    // The characters of columns [from, to] of a row, in UTF-8.
    std::string Text(int row, int from = 1, int to = -1) const;
    std::string Dump() const;

    bool LineDrawingInG0() const { return g0_ == G0State::LineDrawing; }
    bool AsciiInG0() const { return g0_ == G0State::Ascii; }
    int G0Switches() const { return switches_; }
    // Switches to the set G0 already held, as far as the terminal knows.
    int NeedlessG0Switches() const { return needlessSwitches_; }
    bool CursorShown() const { return cursorShown_; }
    bool Autowrap() const { return autowrap_; }
    // Within a synchronised update (mode 2026 set).
    bool Synchronised() const { return synchronised_; }

private:
    enum class G0State { Unknown, Ascii, LineDrawing };

    void Byte(unsigned char byte);
    void Escape(unsigned char byte);
    void ControlSequence();
    void OperatingSystemCommand(unsigned char byte);
    void Mode(int mode, char final);
    void SelectGraphics(const std::vector<int>& parts);
    void Character(unsigned char byte);
    void Print(char32_t character);
    void Fail(const std::string& what);

    int columns_;
    int rows_;
    Repertoire repertoire_;
    std::vector<ShownCell> cells_;
    int column_ = 0;
    int row_ = 0;
    bool rowKnown_ = true;
    bool columnKnown_ = true;  // not after the last column is written: terminals disagree there
    int foreground_ = UntouchedColour;
    int background_ = UntouchedColour;
    bool blink_ = false;
    bool reverse_ = false;
    bool synchronised_ = false;
    bool eraseFillsBackground_ = false;
    G0State g0_ = G0State::Unknown;
    int switches_ = 0;
    int needlessSwitches_ = 0;
    bool cursorShown_ = true;
    bool autowrap_ = true;
    bool altModeSaved_ = false;
    iconv_t decoder_;
    std::string pending_;   // bytes of a character still incomplete
    std::string sequence_;  // an escape sequence being read, from its ESC
    size_t offset_ = 0;     // of the byte being played
    std::string fault_;
};

// The UTF-8 form of a character, for messages and comparisons.
std::string Utf8(char32_t character);
