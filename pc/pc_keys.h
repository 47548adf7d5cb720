// The PC keyboard as GetKey reports it: a character key gives its code; a key
// without a character gives 0, then its scan code, which depends on the
// modifier held with it. One table by key name, used by the terminal's key
// decoder, the console's line input and the programs.
#pragma once

#include <cstddef>
#include <cstdint>

// Codes of the character keys the console and the programs act on.
inline constexpr uint8_t KeyCtrlC = 3;       // the break key's byte
inline constexpr uint8_t KeyCtrlD = 4;       // ends typed input, as on Unix
inline constexpr uint8_t KeyBackspace = 8;   // Backspace, whether it sends DEL or BS
inline constexpr uint8_t KeyTab = 9;         // Tab
inline constexpr uint8_t KeyLineFeed = 10;   // Ctrl-J, Ctrl-Enter
inline constexpr uint8_t KeyEnter = 13;      // Enter, keypad Enter
inline constexpr uint8_t KeyCtrlZ = 26;      // ends typed input, as on DOS
inline constexpr uint8_t KeyEscape = 27;     // Esc alone

// The keys without a character.
enum class PcKey : uint8_t {
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
    Centre, BackTab,
};
inline constexpr size_t PcKeyCount = static_cast<size_t>(PcKey::BackTab) + 1;

// The scan codes of a key alone and with each modifier; 0: the key gives
// nothing with that modifier.
struct PcScanCodes {
    uint8_t plain, shift, ctrl, alt;
};

inline constexpr PcScanCodes PcKeyScanCodes[PcKeyCount] = {
    {0x3B, 0x54, 0x5E, 0x68},  // F1
    {0x3C, 0x55, 0x5F, 0x69},  // F2
    {0x3D, 0x56, 0x60, 0x6A},  // F3
    {0x3E, 0x57, 0x61, 0x6B},  // F4
    {0x3F, 0x58, 0x62, 0x6C},  // F5
    {0x40, 0x59, 0x63, 0x6D},  // F6
    {0x41, 0x5A, 0x64, 0x6E},  // F7
    {0x42, 0x5B, 0x65, 0x6F},  // F8
    {0x43, 0x5C, 0x66, 0x70},  // F9
    {0x44, 0x5D, 0x67, 0x71},  // F10
    {0x85, 0x87, 0x89, 0x8B},  // F11: the enhanced keyboard's codes
    {0x86, 0x88, 0x8A, 0x8C},  // F12: the enhanced keyboard's codes
    {0x48, 0x48, 0x8D, 0x98},  // Up: Shift leaves the cursor keys as they are
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
    {0x4C, 0x4C, 0x8F, 0x00},  // keypad centre; Alt with a keypad key types a code, not a key
    {0x0F, 0x0F, 0x94, 0xA5},  // Shift-Tab; with Ctrl or Alt, as Ctrl-Tab and Alt-Tab
};

constexpr const PcScanCodes& ScanCodesOf(PcKey key) { return PcKeyScanCodes[static_cast<size_t>(key)]; }

// The scan code of a key pressed alone.
constexpr uint8_t ScanCode(PcKey key) { return ScanCodesOf(key).plain; }
