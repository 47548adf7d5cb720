// zorvik's start-up screen: title bar, key bar and outer frame painted
// straight into the cells, the prompt, and the frame taken away again.
#include "console.h"
#include "demo.h"
#include "demo_texts.h"

uint8_t FrameStyle = 0;

namespace {

constexpr uint8_t OuterFrameAttr = 0x1E;  // yellow on blue
constexpr uint8_t Underscore = 0x5F;
constexpr uint8_t Blank = 0x20;

}  // namespace

void DrawScreen() {
    SetWindow(1, 1, 80, 25);
    ClearWindow();
    PutCells(1, 1, 80, Underscore, BarAttr);
    WriteAt(35, 1, TitleText.View(), BarHighlightAttr);
    PutCells(1, 25, 80, Blank, BarAttr);
    WriteAt(3, 25, KeyNamesText.View(), BarHighlightAttr);
    WriteAt(8, 25, FrameKeyText.View(), BarAttr);
    WriteAt(36, 25, EndKeyText.View(), BarAttr);
    SetWindow(1, 2, 80, 24);
    DrawFrame(ByteView{}, FrameStyles[FrameStyle].View(), CurrentAttribute, OuterFrameAttr);
}

void ShowStartScreen() {
    DrawScreen();
    WriteLine(PromptText.View());
    ReadLine();
    EraseFrame();
    WriteLine(KeyBarNoteText.View());
}
