// zorvik's fixed values: the bar attributes, the frame styles and every text
// it shows. The texts are written here in UTF-8 and become code page 775
// bytes while compiling; a character the code page lacks does not compile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codepage775.h"
#include "paint.h"

inline constexpr uint8_t BarAttr = 0x70;           // black on light grey: the bars and the plain bar texts
inline constexpr uint8_t BarHighlightAttr = 0x74;  // red on light grey: the title and the key names

// A frame string from a text of exactly six characters.
template <size_t N>
consteval FrameString MakeFrameString(const Text<N>& chars) {
    if (chars.length != 6) throw "a frame string has six characters";
    FrameString frame{};
    for (uint8_t n = 0; n < 6; ++n) frame.chars[n] = chars.chars[n];
    frame.length = 6;
    return frame;
}

// The styles F9 steps through, by index.
inline constexpr FrameString FrameStyles[3] = {
    MakeFrameString(Cp775Text("┌─┐│└┘")),  // 0: single line
    MakeFrameString(Cp775Text("╔═╗║╚╝")),  // 1: double line
    MakeFrameString(Cp775Text("      ")),  // 2: blank, a band in the frame's colour
};
inline constexpr uint8_t FrameStyleCount = 3;
static_assert(FrameStyles[0].chars[0] == 0xDA && FrameStyles[0].chars[5] == 0xD9, "single line style: DA ... D9");
static_assert(FrameStyles[1].chars[0] == 0xC9 && FrameStyles[1].chars[5] == 0xBC, "double line style: C9 ... BC");

// The start-up screen.
inline constexpr auto TitleText = Cp775Text(" ZORVIK ");
inline constexpr auto KeyNamesText = Cp775Text("F9-                         F10-");
inline constexpr auto FrameKeyText = Cp775Text("Rėmelio tipo keitimas");
inline constexpr auto EndKeyText = Cp775Text("Pabaiga");
inline constexpr auto PromptText = Cp775Text("Paspauskite klavišą Enter !");
inline constexpr auto KeyBarNoteText = Cp775Text("Apatinė ekrano eilutė aprašo programos valdymo klavišus");
static_assert(KeyNamesText.length == 32 && FrameKeyText.length == 21 && PromptText.length == 27);
static_assert(KeyBarNoteText.length == 55);

// The window stage.
inline constexpr auto PassiveText = Cp775Text("Pasyvus langas");
inline constexpr auto ActiveTextStart = Cp775Text("Aktyvus langas. Rinkite tekstą");
inline constexpr auto ActiveTextEnd = Cp775Text(" šiame lange arba spauskite valdymo klavišus ");
static_assert(PassiveText.length == 14 && ActiveTextStart.length == 30 && ActiveTextEnd.length == 45);
