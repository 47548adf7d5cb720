// zorvik's window stage: three framed windows, the third one active, and
// the key loop that types into it, restyles its frame on F9 and ends on F10.
#include "console.h"
#include "demo.h"
#include "demo_texts.h"
#include "pc_keys.h"

WindowRecord Windows[3] = {
    {8, 5, 37, 16, 1, 1, 0x1F},    // 1: passive, upper left, white on blue
    {40, 5, 69, 16, 1, 1, 0x1F},   // 2: passive, upper right, white on blue
    {27, 18, 51, 23, 1, 1, 0x2F},  // 3: the active one, below, white on green
};
uint8_t CurrentWindow = 0;
uint8_t LastKey = 0;
bool Finished = false;

namespace {

constexpr uint8_t ActiveWindow = 3;
constexpr uint8_t WindowTitleAttr = 0x5F;  // white on magenta
constexpr uint8_t ActiveTextAttr = 0x1F;   // white on blue, over "Aktyvus langas. "
constexpr int16_t ActiveTextCells = 16;

WindowRecord& Window(uint8_t n) { return Windows[n - 1]; }

// " n ": the window's number in decimal between two blanks.
Text<5> WindowTitle(uint8_t n) {
    Text<5> title;
    AppendByte(title, ' ');
    AppendDecimal(title, n);
    AppendByte(title, ' ');
    return title;
}

}  // namespace

void ActivateWindow(uint8_t n, const FrameString& frame) {
    const WindowRecord& window = Window(n);
    const Text<5> title = WindowTitle(n);
    SetWindow(window.Left, window.Top, window.Right, window.Bottom);
    DrawFrame(title.View(), frame.View(), WindowTitleAttr, window.FrameAttr);
    MoveCursor(window.SavedX, window.SavedY);
}

void SaveCursor(uint8_t n) {
    Window(n).SavedX = CursorX();
    Window(n).SavedY = CursorY();
}

void ShowPassiveWindows(const FrameString& frame) {
    for (uint8_t n = 1; n <= 3; ++n) {
        CurrentWindow = n;
        ActivateWindow(CurrentWindow, frame);
        WriteText(PassiveText.View());
        SaveCursor(CurrentWindow);
    }
}

void HandleFunctionKey(uint8_t n, bool& finished) {
    const uint8_t scanCode = GetKey();
    if (scanCode == ScanCode(PcKey::F9)) {
        FrameStyle = static_cast<uint8_t>((FrameStyle + 1) % FrameStyleCount);
        ActivateWindow(n, FrameStyles[FrameStyle]);
    } else if (scanCode == ScanCode(PcKey::F10)) {
        finished = true;
    }
}

void RunWindowStage() {
    ShowPassiveWindows(FrameStyles[FrameStyle]);
    ClearWindow();
    WriteText(ActiveTextStart.View());
    WriteText(ActiveTextEnd.View());
    SaveCursor(CurrentWindow);
    PaintAttributes(1, 1, ActiveTextCells, ActiveTextAttr);
    Finished = false;
    while (!Finished) {
        LastKey = GetKey();
        if (LastKey != 0) {
            WriteText(ByteView{&LastKey, 1});
        } else {
            HandleFunctionKey(ActiveWindow, Finished);
        }
        if (LastKey == KeyEnter) WriteLine();
        SaveCursor(CurrentWindow);
    }
}
