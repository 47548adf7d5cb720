// kavine's steps: the screen with its menu and order windows, the menu
// chosen with the arrow keys, and one order taken and written down.
#pragma once

#include <cstdint>

#include <pcconsole/runtime_error.h>

// The menu's items, top to bottom: the drinks, then the way out.
inline constexpr uint8_t DrinkCount = 3;
inline constexpr uint8_t QuitItem = DrinkCount;

// The program's own operations that can fail, in segment 0010h.
namespace Location {
inline constexpr ErrorLocation OrderOpen{0x0010, 0x0001};   // opening the order book
inline constexpr ErrorLocation OrderWrite{0x0010, 0x0002};  // writing an order into it
inline constexpr ErrorLocation OrderClose{0x0010, 0x0003};  // closing it
}  // namespace Location

// The whole screen: title bar, key bar, the framed menu and order windows.
void DrawCafeScreen();

// Lets the user move the bar over the menu with Up and Down, starting on
// `item`, until Enter; returns the item chosen.
uint8_t ChooseFromMenu(uint8_t item);

// Asks in the order window for the guest's name, thanks them, and appends
// the order to the order book (`orderBook`, a file in code page 775).
void TakeOrder(uint8_t drink, const char* orderBook);

// Says goodbye in the order window.
void SayGoodbye();
