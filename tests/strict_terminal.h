// A strict terminal of the tests' own, for whole streams the programs send in
// any character set: it plays only what the presenter may send (the cursor
// moves, the erase to the row's end, colours and modes it uses, the OSC strings of the cursor colour,
// ESC ( 0 and ESC ( B, BEL, CR) and the characters of its set, and faults
// on anything else: an unknown or cut sequence, a control byte, a C1
// control, a byte the set does not define, a write past its edge. It keeps
// the characters shown, not the colours.
#pragma once

#include <iconv.h>

#include <string>
#include <vector>

class StrictTerminal {
public:
    // `codeset` as iconv names it: "UTF-8", "ISO-8859-13", "ANSI_X3.4-1968" ...
    StrictTerminal(const std::string& codeset, int columns = 80, int rows = 25);
    ~StrictTerminal();
    StrictTerminal(const StrictTerminal&) = delete;
    StrictTerminal& operator=(const StrictTerminal&) = delete;

    // Plays the bytes; they may end anywhere, even inside a sequence.
    void Play(const std::string& bytes);

    // The first fault, with the offset of its byte in all played; "" for none.
    const std::string& Fault() const { return fault_; }
    // Whether a sequence or character is left cut short at the end.
    bool Pending() const { return !pending_.empty() || !sequence_.empty(); }

    // The character shown at 1-based (column, row); U+FFFD where none was written.
    char32_t At(int column, int row) const;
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

private:
    enum class G0State { Unknown, Ascii, LineDrawing };

    void Byte(unsigned char byte);
    void Escape(unsigned char byte);
    void ControlSequence();
    void OperatingSystemCommand(unsigned char byte);
    void Mode(int mode, char final);
    void Character(unsigned char byte);
    void Print(char32_t character);
    void Fail(const std::string& what);

    int columns_;
    int rows_;
    std::vector<char32_t> cells_;
    int column_ = 0;
    int row_ = 0;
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
