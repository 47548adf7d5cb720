// Line input: keys are echoed and edited until Enter.
#include <cstring>

#include "console.h"
#include "pc_keys.h"
#include "write_byte.h"

namespace {

// At most this many characters are taken into a line; further ones are
// neither stored nor shown.
constexpr size_t LineLimit = 126;

struct LineBeingTyped {
    uint8_t chars[LineLimit];
    size_t length;
};

void EraseLast(LineBeingTyped& line) {
    --line.length;
    WriteByte(8);
    WriteByte(' ');
    WriteByte(8);
}

// Edits one line; returns false when the typist ended the input (Ctrl-Z,
// Ctrl-D) rather than the line, which `endKeys` allows.
bool EditLine(LineBeingTyped& line, bool endKeys) {
    line.length = 0;
    for (;;) {
        const uint8_t key = GetKey();
        if (key == 0) {
            GetKey();  // a key without a character: its scan code is dropped
        } else if (key == KeyEnter) {
            WriteLine();
            return true;
        } else if (key == KeyBackspace) {
            if (line.length > 0) EraseLast(line);
        } else if (key == KeyEscape) {
            while (line.length > 0) EraseLast(line);
        } else if (endKeys && (key == KeyCtrlZ || key == KeyCtrlD)) {
            if (line.length > 0) WriteLine();
            return false;
        } else if (key >= 0x20 && line.length < LineLimit) {
            line.chars[line.length++] = key;
            WriteChar(key);
        }
    }
}

size_t KeepFirst(const LineBeingTyped& line, uint8_t* out, size_t max) {
    const size_t kept = line.length < max ? line.length : max;
    if (kept > 0) std::memcpy(out, line.chars, kept);
    return kept;
}

}  // namespace

size_t ReadLine(uint8_t* out, size_t max) {
    LineBeingTyped line;
    EditLine(line, false);
    return KeepFirst(line, out, max);
}

void ReadLine() {
    LineBeingTyped line;
    EditLine(line, false);
}

bool ReadTypedLine(uint8_t* out, size_t max, size_t& length) {
    LineBeingTyped line;
    const bool entered = EditLine(line, true);
    length = KeepFirst(line, out, max);
    return entered;
}
