// Any sequence of console and painting operations with any arguments,
// window corners set directly to any values included: nothing may read or
// write outside the 80 x 25 cells (the sanitizers watch the array) and every
// operation ends (the fuzzer's time-out watches that).
#include <cstddef>
#include <cstdint>

#include "console.h"
#include "paint.h"
#include "terminal_port.h"

namespace {

class NullPort final : public TerminalPort {
public:
    ReadStatus Read(uint8_t*, size_t, int, size_t& received) override {
        received = 0;
        return ReadStatus::Gone;
    }
    WriteStatus Write(const uint8_t*, size_t) override { return WriteStatus::Written; }
    void Size(int& columns, int& rows) override {
        columns = 80;
        rows = 25;
    }
    void DropInput() override {}
};

// Takes the fuzzer's bytes as operation codes and arguments.
struct Script {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int Signed() { return static_cast<int8_t>(Byte()) * 3; }  // reaches past 255 and below 0
    int16_t Count() { return static_cast<int16_t>(Byte() << 8 | Byte()); }
    ByteView Run(size_t most) {
        size_t length = Byte() % (most + 1);
        if (length > size - at) length = size - at;
        const ByteView view{data + at, length};
        at += length;
        return view;
    }
};

void RunOne(Script& s) {
    switch (s.Byte() % 16) {
        case 0: SetWindow(s.Signed(), s.Signed(), s.Signed(), s.Signed()); break;
        case 1: WindowTopLeft = CellPoint{s.Byte(), s.Byte()}; break;
        case 2: WindowBottomRight = CellPoint{s.Byte(), s.Byte()}; break;
        case 3: MoveCursor(s.Signed(), s.Signed()); break;
        case 4: WriteText(s.Run(40)); break;
        case 5: ClearWindow(); break;
        case 6: SetBackground(s.Byte()); break;
        case 7: PutCells(s.Byte(), s.Byte(), s.Count(), s.Byte(), s.Byte()); break;
        case 8: PaintAttributes(s.Byte(), s.Byte(), s.Count(), s.Byte()); break;
        case 9: WriteAt(s.Byte(), s.Byte(), s.Run(255), s.Byte()); break;
        case 10: DrawFrame(s.Run(80), s.Run(8), s.Byte(), s.Byte()); break;
        case 11: EraseFrame(); break;
        case 12: WriteText(static_cast<int64_t>(s.Count()) * 100003); break;
        case 13: PresentScreen(); break;
        case 14: CurrentAttribute = s.Byte(); break;
        default: WriteLine(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullPort port;
    AttachConsole(port);
    Script script{data, size};
    while (script.More()) RunOne(script);
    PresentScreen();
    return 0;
}
