// kavine's screen, menu and orders. Texts are written in UTF-8 here and
// become code page 775 while compiling; the painting library draws the bars
// and frames straight into the cells, the console writes the orders.
#include "cafe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <pcconsole/codepage775.h>
#include <pcconsole/console.h>
#include <pcconsole/paint.h>
#include <pcconsole/pc_keys.h>

namespace {

constexpr uint8_t ScreenAttr = 0x17;   // light grey on blue
constexpr uint8_t BarAttr = 0x70;      // black on light grey: title and key bar
constexpr uint8_t TitleAttr = 0x74;    // red on light grey
constexpr uint8_t WindowAttr = 0x1F;   // white on blue: the windows and their frames
constexpr uint8_t HeadingAttr = 0x1E;  // yellow on blue: the frames' titles, a typed name
constexpr uint8_t ChosenAttr = 0x30;   // black on cyan: the menu's bar

constexpr auto TitleText = Cp775Text(" Kavinė „Puodelis“ ");
constexpr auto KeyBarText = Cp775Text("Rodyklės - pasirinkti   Enter - užsakyti   Ctrl-C - nutraukti");
constexpr auto MenuTitle = Cp775Text(" Meniu ");
constexpr auto OrdersTitle = Cp775Text(" Užsakymai ");
constexpr auto DoubleFrame = Cp775Text("╔═╗║╚╝");
constexpr auto SingleFrame = Cp775Text("┌─┐│└┘");

constexpr auto CoffeeText = Cp775Text("Kava");
constexpr auto TeaText = Cp775Text("Arbata");
constexpr auto CocoaText = Cp775Text("Karštas šokoladas");
constexpr auto QuitText = Cp775Text("Pabaiga");
constexpr ByteView MenuItems[QuitItem + 1] = {CoffeeText.View(), TeaText.View(), CocoaText.View(), QuitText.View()};

constexpr auto NamePrompt = Cp775Text(". Jūsų vardas: ");
constexpr auto ThanksText = Cp775Text("Ačiū, ");
constexpr auto ReadyText = Cp775Text("! Jau ruošiame.");
constexpr auto GoodbyeText = Cp775Text("Viso gero!");

// The windows' frames in screen coordinates; each window is its frame's inside.
struct Frame {
    int left, top, right, bottom;
};
constexpr Frame MenuFrame{30, 4, 51, 9};
constexpr Frame OrdersFrame{12, 12, 69, 20};
constexpr uint8_t MenuWidth = MenuFrame.right - MenuFrame.left - 1;

// Where the order window's cursor was left, for when it is opened again.
uint8_t OrderColumn = 1;
uint8_t OrderRow = 1;

void OpenInside(const Frame& frame) { SetWindow(frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1); }

void DrawWindow(const Frame& frame, ByteView title, ByteView style) {
    SetWindow(frame.left, frame.top, frame.right, frame.bottom);
    CurrentAttribute = WindowAttr;
    ClearWindow();
    DrawFrame(title, style, HeadingAttr, WindowAttr);
}

void OpenOrders() {
    OpenInside(OrdersFrame);
    MoveCursor(OrderColumn, OrderRow);
    CurrentAttribute = WindowAttr;
}

void LeaveOrders() {
    OrderColumn = CursorX();
    OrderRow = CursorY();
}

// The DOS error code for a failed file operation.
DosError FileError(int error) {
    switch (error) {
    case ENOENT: case ENOTDIR: return DosError::PathNotFound;
    case EMFILE: case ENFILE: return DosError::TooManyOpenFiles;
    case ENAMETOOLONG: return DosError::InvalidName;
    default: return DosError::AccessDenied;
    }
}

// Appends "drink; name" and CR LF to the order book.
void WriteOrder(const char* orderBook, uint8_t drink, const Text<20>& name) {
    Text<40> line;
    AssignText(line, MenuItems[drink]);
    AppendByte(line, ';');
    AppendByte(line, ' ');
    AppendBytes(line, name.View());
    AppendByte(line, '\r');
    AppendByte(line, '\n');

    const int book = open(orderBook, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (book < 0) RuntimeError(FileError(errno), Location::OrderOpen);
    if (write(book, line.chars, line.length) != line.length) RuntimeError(FileError(errno), Location::OrderWrite);
    if (close(book) != 0) RuntimeError(FileError(errno), Location::OrderClose);
}

}  // namespace

void DrawCafeScreen() {
    SetWindow(1, 1, 80, 25);
    CurrentAttribute = ScreenAttr;
    ClearWindow();
    PutCells(1, 1, 80, ' ', BarAttr);
    WriteAt(static_cast<uint8_t>((80 - TitleText.length) / 2 + 1), 1, TitleText.View(), TitleAttr);
    PutCells(1, 25, 80, ' ', BarAttr);
    WriteAt(3, 25, KeyBarText.View(), BarAttr);

    DrawWindow(OrdersFrame, OrdersTitle.View(), SingleFrame.View());
    DrawWindow(MenuFrame, MenuTitle.View(), DoubleFrame.View());
    for (uint8_t item = 0; item <= QuitItem; ++item) WriteAt(2, item + 1, MenuItems[item], WindowAttr);
}

uint8_t ChooseFromMenu(uint8_t item) {
    OpenInside(MenuFrame);
    for (;;) {
        PaintAttributes(1, item + 1, MenuWidth, ChosenAttr);
        MoveCursor(1, item + 1);
        const uint8_t key = GetKey();
        if (key == KeyEnter) return item;
        if (key != 0) continue;
        // A key without a character: its scan code comes next.
        const uint8_t scanCode = GetKey();
        PaintAttributes(1, item + 1, MenuWidth, WindowAttr);
        if (scanCode == ScanCode(PcKey::Up) && item > 0) --item;
        if (scanCode == ScanCode(PcKey::Down) && item < QuitItem) ++item;
    }
}

void TakeOrder(uint8_t drink, const char* orderBook) {
    OpenOrders();
    WriteText(MenuItems[drink]);
    WriteText(NamePrompt.View());
    Text<20> name;
    CurrentAttribute = HeadingAttr;
    ReadLine(name);
    CurrentAttribute = WindowAttr;
    WriteText(ThanksText.View());
    WriteText(name.View());
    WriteLine(ReadyText.View());
    LeaveOrders();
    WriteOrder(orderBook, drink, name);
}

void SayGoodbye() {
    OpenOrders();
    WriteLine(GoodbyeText.View());
    LeaveOrders();
}
