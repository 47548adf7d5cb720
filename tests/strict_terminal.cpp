#include "strict_terminal.h"

#include <cerrno>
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

// The private modes the presenter sets and resets.
constexpr int KnownModes[] = {
    7,     // autowrap
    25,    // cursor shown
    2026,  // synchronised update
};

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

bool KnownColours(const std::vector<int>& parts) {
    for (size_t n = 0; n < parts.size(); ++n) {
        const int part = parts[n];
        if ((part == 38 || part == 48) && n + 4 < parts.size() && parts[n + 1] == 2) {
            n += 4;
        } else if (!(part <= 0 || (part >= 30 && part <= 37) || (part >= 90 && part <= 97) ||
                     (part >= 40 && part <= 47) || part == 5 || part == 25)) {
            return false;
        }
    }
    return true;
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

StrictTerminal::StrictTerminal(const std::string& codeset, int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<size_t>(columns * rows), U'\uFFFD'),
      decoder_(iconv_open("WCHAR_T", codeset.c_str())) {
    if (decoder_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv knows no " + codeset);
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
        column_ = 0;
    } else if (byte == '\a') {
        // the bell rings; nothing is shown
    } else if (byte < 0x20 || byte == 0x7F) {
        Fail("control byte " + std::to_string(byte));
    } else {
        Character(byte);
    }
}

void StrictTerminal::Escape(unsigned char byte) {
    sequence_ += static_cast<char>(byte);
    if (sequence_.size() == 2 && byte != '[' && byte != '(') {
        Fail("unknown sequence ESC " + std::string(1, static_cast<char>(byte)));
        sequence_.clear();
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
        if ((final != 'h' && final != 'l') || numbers.size() != 1) return Fail("unknown private sequence");
        for (const int mode : KnownModes) {
            if (mode == numbers[0]) return Mode(final == 'h');
        }
        return Fail("unknown mode " + std::to_string(numbers[0]));
    }
    const int first = numbers.empty() || numbers[0] <= 0 ? 1 : numbers[0];
    if (final == 'H') {
        const int column = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1;
        if (numbers.size() > 2 || first > rows_ || column > columns_) return Fail("cursor address outside");
        row_ = first - 1;
        column_ = column - 1;
    } else if (final == 'C') {
        if (column_ + first > columns_ - 1) return Fail("cursor forward past the edge");
        column_ += first;
    } else if (final == 'm') {
        if (!KnownColours(numbers)) Fail("unknown colour part");
    } else if (final == 'J' && numbers.size() == 1 && numbers[0] == 2) {
        for (char32_t& cell : cells_) cell = U' ';
    } else {
        Fail("unknown sequence CSI ..." + std::string(1, final));
    }
}

void StrictTerminal::Mode(bool on) {
    const std::string body = sequence_.substr(3, sequence_.size() - 4);
    if (body == "7") autowrap_ = on;
    if (body == "25") cursorShown_ = on;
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

// Autowrap is off while the programs run: the last column is written over.
void StrictTerminal::Print(char32_t character) {
    if (autowrap_) return Fail("written with autowrap on");
    if (column_ >= columns_ || row_ >= rows_) return Fail("written past the edge");
    cells_[static_cast<size_t>(row_ * columns_ + column_)] = character;
    if (column_ < columns_ - 1) ++column_;
}

char32_t StrictTerminal::At(int column, int row) const {
    return cells_.at(static_cast<size_t>((row - 1) * columns_ + column - 1));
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
