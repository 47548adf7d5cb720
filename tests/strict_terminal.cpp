#include "strict_terminal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace {

// DEC special graphics, as a VT100 shows bytes 5Fh-7Eh while G0 holds it.
constexpr char32_t DecSpecialGraphics[32] = {
    U' ', U'◆', U'▒', U'␉', U'␌', U'␍', U'␊', U'°',  // 5Fh-66h
    U'±', U'␤', U'␋', U'┘', U'┐', U'┌', U'└', U'┼',  // 67h-6Eh
    U'⎺', U'⎻', U'─', U'⎼', U'⎽', U'├', U'┤', U'┴',  // 6Fh-76h
    U'┬', U'│', U'≤', U'≥', U'π', U'≠', U'£', U'·',  // 77h-7Eh
};

// The private modes the presenter sends, each in the forms it sends them.
struct PrivateMode {
    int mode;
    char final;
};

constexpr PrivateMode KnownModes[] = {
    {7, 'l'},     // autowrap off, while the programs run
    {7, 'h'},     // autowrap on, restored
    {25, 'l'},    // the cursor hidden
    {25, 'h'},    // the cursor shown
    {2026, 'h'},  // a synchronised update begins
    {2026, 'l'},  // the synchronised update ends
    {1036, 's'},  // XTSAVE: xterm keeps its own setting of "Alt sends Esc"
    {1036, 'h'},  // Alt sends Esc while the programs run
    {1036, 'r'},  // XTRESTORE: the setting kept, restored
};

// The parts of SGR the presenter sends, as ranges; 38;2;r;g;b and
// 48;2;r;g;b are taken apart before these.
struct SgrParts {
    int low;
    int high;
};

constexpr SgrParts KnownSgrParts[] = {
    {0, 0},    // reset: the terminal's own colours
    {30, 37},  // foreground
    {90, 97},  // bright foreground
    {40, 47},  // background
    {5, 5},    // blink
    {25, 25},  // steady
    {7, 7},    // reverse video: the size notice, after a reset
};

// The OSC strings the presenter sends, by their number.
enum class OscArgument : uint8_t { Colour, None };

struct OscString {
    int number;
    OscArgument argument;
};

constexpr OscString KnownStrings[] = {
    {12, OscArgument::Colour},  // the cursor's colour: rgb:rr/gg/bb, or rxvt's palette number 0-15
    {112, OscArgument::None},   // the terminal's own cursor colour again
};

// The longest OSC string taken before it counts as runaway.
constexpr size_t OscLengthMax = 64;

std::vector<int> Parameters(const std::string& body, bool& ok) {
    std::vector<int> numbers;
    int value = -1;
    ok = true;
    for (const char byte : body) {
        if (byte >= '0' && byte <= '9') {
            value = (value < 0 ? 0 : value * 10) + (byte - '0');
        } else if (byte == ';') {
            numbers.push_back(value);
            value = -1;
        } else {
            ok = false;
        }
    }
    if (value >= 0 || !numbers.empty()) numbers.push_back(value);
    return numbers;
}

bool KnownSgrPart(int part) {
    for (const SgrParts& parts : KnownSgrParts) {
        if (part >= parts.low && part <= parts.high) return true;
    }
    return false;
}

bool KnownColours(const std::vector<int>& parts) {
    for (size_t n = 0; n < parts.size(); ++n) {
        const int part = parts[n] < 0 ? 0 : parts[n];
        if ((part == 38 || part == 48) && n + 4 < parts.size() && parts[n + 1] == 2) {
            n += 4;
        } else if (!KnownSgrPart(part)) {
            return false;
        }
    }
    return true;
}

bool HexDigits(const std::string& text) {
    if (text.empty() || text.size() > 4) return false;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// rgb:rr/gg/bb (one to four hex digits each), or a palette number 0-15.
bool KnownColour(const std::string& colour) {
    if (colour.rfind("rgb:", 0) == 0) {
        const size_t first = colour.find('/', 4);
        const size_t second = first == std::string::npos ? first : colour.find('/', first + 1);
        if (second == std::string::npos) return false;
        return HexDigits(colour.substr(4, first - 4)) && HexDigits(colour.substr(first + 1, second - first - 1)) &&
               HexDigits(colour.substr(second + 1));
    }
    bool ok = true;
    const std::vector<int> number = Parameters(colour, ok);
    return ok && number.size() == 1 && number[0] >= 0 && number[0] <= 15;
}

// The body of an OSC string, between ESC ] and its end: a known number, and
// what it takes after a ';'.
bool KnownOscString(const std::string& body) {
    const size_t separator = body.find(';');
    bool ok = true;
    const std::vector<int> number = Parameters(body.substr(0, separator), ok);
    if (!ok || number.size() != 1) return false;
    for (const OscString& known : KnownStrings) {
        if (known.number != number[0]) continue;
        if (known.argument == OscArgument::None) return separator == std::string::npos;
        return separator != std::string::npos && KnownColour(body.substr(separator + 1));
    }
    return false;
}

}  // namespace

std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

StrictTerminal::StrictTerminal(const std::string& codeset, int columns, int rows, Repertoire repertoire)
    : columns_(columns), rows_(rows), repertoire_(repertoire), cells_(static_cast<size_t>(columns * rows)),
      decoder_(iconv_open("WCHAR_T", codeset.c_str())) {
    if (decoder_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv knows no " + codeset);
    if (repertoire == Repertoire::ScreenDiff) {
        rowKnown_ = columnKnown_ = false;
        autowrap_ = false;
    }
}

StrictTerminal::~StrictTerminal() { iconv_close(decoder_); }

void StrictTerminal::Fail(const std::string& what) {
    if (!fault_.empty()) return;
    fault_ = what + " at byte " + std::to_string(offset_);
}

void StrictTerminal::Play(const std::string& bytes) {
    for (const char byte : bytes) {
        Byte(static_cast<unsigned char>(byte));
        ++offset_;
    }
}

void StrictTerminal::Byte(unsigned char byte) {
    if (!sequence_.empty()) return Escape(byte);
    if (!pending_.empty()) return Character(byte);
    if (byte == 0x1B) {
        sequence_ = "\x1b";
    } else if (byte == '\r') {
        if (!rowKnown_) Fail("CR on an unsure row");
        column_ = 0;
        columnKnown_ = true;
    } else if (byte == '\a' && repertoire_ == Repertoire::Presenter) {
        // the bell rings; nothing is shown
    } else if (byte < 0x20 || byte == 0x7F) {
        Fail("control byte " + std::to_string(byte));
    } else {
        Character(byte);
    }
}

void StrictTerminal::Escape(unsigned char byte) {
    sequence_ += static_cast<char>(byte);
    const bool stringOrG0 = byte == '(' || byte == ']';
    if (sequence_.size() == 2 && byte != '[' && !(stringOrG0 && repertoire_ == Repertoire::Presenter)) {
        Fail("unknown sequence ESC " + std::string(1, static_cast<char>(byte)));
        sequence_.clear();
    } else if (sequence_.size() >= 3 && sequence_[1] == ']') {
        OperatingSystemCommand(byte);
    } else if (sequence_.size() == 3 && sequence_[1] == '(') {
        const G0State wanted = byte == '0' ? G0State::LineDrawing : byte == 'B' ? G0State::Ascii : G0State::Unknown;
        if (wanted == G0State::Unknown) Fail("unknown G0 set " + std::string(1, static_cast<char>(byte)));
        if (wanted == g0_) ++needlessSwitches_;
        ++switches_;
        g0_ = wanted;
        sequence_.clear();
    } else if (sequence_.size() >= 3 && sequence_[1] == '[' && byte >= 0x40 && byte <= 0x7E) {
        ControlSequence();
        sequence_.clear();
    } else if (sequence_.size() >= 3 && sequence_[1] == '[' && (byte < 0x20 || byte > 0x7E)) {
        Fail("sequence cut by byte " + std::to_string(byte));
        sequence_.clear();
    }
}

void StrictTerminal::ControlSequence() {
    const char final = sequence_.back();
    const bool isPrivate = sequence_.size() > 3 && sequence_[2] == '?';
    bool ok = true;
    const std::vector<int> numbers = Parameters(sequence_.substr(isPrivate ? 3 : 2, sequence_.size() - (isPrivate ? 4 : 3)), ok);
    if (!ok) return Fail("unknown parameters in CSI ..." + std::string(1, final));
    if (isPrivate) {
        if (numbers.size() != 1) return Fail("unknown private sequence");
        const bool diffMode = numbers[0] == 25 || numbers[0] == 2026;
        for (const PrivateMode& known : KnownModes) {
            if (known.mode != numbers[0] || known.final != final) continue;
            if (diffMode || repertoire_ == Repertoire::Presenter) return Mode(known.mode, final);
        }
        return Fail("unknown mode " + std::to_string(numbers[0]) + std::string(1, final));
    }
    const int first = numbers.empty() || numbers[0] <= 0 ? 1 : numbers[0];
    if (final == 'H') {
        const int column = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1;
        if (numbers.size() > 2 || first > rows_ || column > columns_) return Fail("cursor address outside");
        row_ = first - 1;
        column_ = column - 1;
        rowKnown_ = columnKnown_ = true;
    } else if (final == 'C') {
        if (!CursorKnown()) return Fail("cursor forward from nowhere");
        if (column_ + first > columns_ - 1) return Fail("cursor forward past the edge");
        column_ += first;
    } else if (final == 'm') {
        if (!KnownColours(numbers)) return Fail("unknown colour part");
        SelectGraphics(numbers.empty() ? std::vector<int>{0} : numbers);
    } else if (final == 'J' && numbers.size() == 1 && numbers[0] == 2 && repertoire_ == Repertoire::Presenter) {
        for (ShownCell& cell : cells_) cell = ShownCell{U' ', foreground_, background_, false, false};
    } else if (final == 'K' && numbers.empty()) {
        // the erase to the row's end: in the current background where the
        // terminal fills an erase with it, else in the terminal's own
        if (!CursorKnown()) return Fail("erase from nowhere");
        const int background = eraseFillsBackground_ ? background_ : DefaultColour;
        for (int column = column_; column < columns_; ++column) {
            cells_[static_cast<size_t>(row_ * columns_ + column)] = ShownCell{U' ', ErasedColour, background, false, false};
        }
    } else {
        Fail("unknown sequence CSI ..." + std::string(1, final));
    }
}

// An OSC string ends in BEL or in ST (ESC \); its bytes are printable.
void StrictTerminal::OperatingSystemCommand(unsigned char byte) {
    const bool afterEscape = sequence_[sequence_.size() - 2] == '\x1b' && sequence_.size() > 3;
    if (afterEscape || byte == '\a') {
        if (afterEscape && byte != '\\') Fail("OSC string cut by ESC");
        const std::string body = sequence_.substr(2, sequence_.size() - (afterEscape ? 4 : 3));
        if (!KnownOscString(body)) Fail("unknown OSC string " + body);
        sequence_.clear();
    } else if (byte != 0x1B && (byte < 0x20 || byte > 0x7E)) {
        Fail("OSC string cut by byte " + std::to_string(byte));
        sequence_.clear();
    } else if (sequence_.size() > OscLengthMax) {
        Fail("OSC string without an end");
        sequence_.clear();
    }
}

void StrictTerminal::Mode(int mode, char final) {
    if (mode == 7) autowrap_ = final == 'h';
    if (mode == 25) cursorShown_ = final == 'h';
    if (mode == 2026) synchronised_ = final == 'h';
    if (mode == 1036 && final == 's') altModeSaved_ = true;
    if (mode == 1036 && final == 'r' && !altModeSaved_) Fail("XTRESTORE of the Alt mode before XTSAVE");
}

// Known parts only (KnownColours); an empty part is 0, as terminals take it.
void StrictTerminal::SelectGraphics(const std::vector<int>& parts) {
    for (size_t n = 0; n < parts.size(); ++n) {
        const int part = parts[n] < 0 ? 0 : parts[n];
        if (part == 0) {
            foreground_ = background_ = DefaultColour;
            blink_ = reverse_ = false;
        } else if (part == 7) {
            reverse_ = true;
        } else if (part >= 30 && part <= 37) {
            foreground_ = IndexedColour(part - 30);
        } else if (part >= 90 && part <= 97) {
            foreground_ = IndexedColour(part - 90 + 8);
        } else if (part >= 40 && part <= 47) {
            background_ = IndexedColour(part - 40);
        } else if (part == 38 || part == 48) {
            const int rgb = parts[n + 2] << 16 | parts[n + 3] << 8 | parts[n + 4];
            (part == 38 ? foreground_ : background_) = rgb;
            n += 4;
        } else if (part == 5 || part == 25) {
            blink_ = part == 5;
        }
    }
}

// A byte of a character of the set; the line-drawing set replaces 5Fh-7Eh.
void StrictTerminal::Character(unsigned char byte) {
    if (pending_.empty() && g0_ == G0State::LineDrawing && byte >= 0x5F && byte <= 0x7E) {
        return Print(DecSpecialGraphics[byte - 0x5F]);
    }
    pending_ += static_cast<char>(byte);
    iconv(decoder_, nullptr, nullptr, nullptr, nullptr);
    char* in = pending_.data();
    size_t inLeft = pending_.size();
    wchar_t characters[4];
    char* out = reinterpret_cast<char*>(characters);
    size_t outLeft = sizeof characters;
    if (iconv(decoder_, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) && errno == EINVAL) return;
    const std::string bytes = pending_;
    pending_.clear();
    if (inLeft != 0 || sizeof characters - outLeft != sizeof(wchar_t)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02Xh", static_cast<unsigned char>(bytes[0]));
        return Fail(std::string("byte ") + hex + " the set does not define");
    }
    const auto character = static_cast<char32_t>(characters[0]);
    if (character < 0x20 || (character >= 0x7F && character <= 0x9F)) return Fail("a control character");
    Print(character);
}

// Autowrap is off while the programs run. Where the cursor stands after the
// last column is written terminals disagree (on it, or past it until the
// next character), so nothing may rely on it.
void StrictTerminal::Print(char32_t character) {
    if (autowrap_) return Fail("written with autowrap on");
    if (!CursorKnown()) return Fail("written where the cursor is unsure");
    if (column_ >= columns_ || row_ >= rows_) return Fail("written past the edge");
    cells_[static_cast<size_t>(row_ * columns_ + column_)] =
        ShownCell{character, foreground_, background_, blink_, reverse_};
    if (column_ < columns_ - 1) {
        ++column_;
    } else {
        columnKnown_ = false;
    }
}

void StrictTerminal::Resize(int columns, int rows) {
    std::vector<ShownCell> cells(static_cast<size_t>(columns * rows));
    for (int row = 0; row < std::min(rows, rows_); ++row) {
        for (int column = 0; column < std::min(columns, columns_); ++column) {
            cells[static_cast<size_t>(row * columns + column)] = cells_[static_cast<size_t>(row * columns_ + column)];
        }
    }
    cells_ = std::move(cells);
    columns_ = columns;
    rows_ = rows;
    rowKnown_ = columnKnown_ = false;
}

void StrictTerminal::Clear() {
    for (ShownCell& cell : cells_) cell = ShownCell{};
    rowKnown_ = columnKnown_ = false;
}

char32_t StrictTerminal::At(int column, int row) const { return CellAt(column - 1, row - 1).glyph; }

const ShownCell& StrictTerminal::CellAt(int column, int row) const {
    return cells_.at(static_cast<size_t>(row * columns_ + column));
}

std::string StrictTerminal::Text(int row, int from, int to) const {
    if (to < 0) to = columns_;
    std::string text;
    for (int column = from; column <= to; ++column) text += Utf8(At(column, row));
    return text;
}

std::string StrictTerminal::Dump() const {
    std::string text;
    for (int row = 1; row <= rows_; ++row) text += Text(row) + "|\n";
    return text;
}
