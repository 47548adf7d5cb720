// Shows the codes GetKey returns, for the end-to-end keyboard tests: each
// key as two hex digits ("0:43" for a key without a character, then its
// scan code), a character key followed by "=" and its glyph. q ends.
#include <cstring>

#include "console.h"

namespace {

void WriteHex(uint8_t value) {
    const char digits[] = "0123456789ABCDEF";
    WriteChar(static_cast<uint8_t>(digits[value >> 4]));
    WriteChar(static_cast<uint8_t>(digits[value & 0xF]));
}

void WriteAscii(const char* text) {
    WriteText(ByteView{reinterpret_cast<const uint8_t*>(text), std::strlen(text)});
}

}  // namespace

int main() {
    StartConsole("key_echo");
    WriteAscii("keys:");
    WriteLine();
    CurrentAttribute = 0x1E;
    for (;;) {
        const uint8_t key = GetKey();
        if (key == 'q') break;
        if (key == 0) {
            WriteAscii("0:");
            WriteHex(GetKey());
        } else {
            WriteHex(key);
            if (key >= 0x20) {
                WriteChar('=');
                WriteChar(key);
            }
        }
        WriteChar(' ');
    }
    EndProgram(0);
}
