// Every text fileview shows, in code page 775, with its length checked here
// so that a lost letter or blank is a compile error.
#pragma once

#include "codepage775.h"

// CountLines: the two prompt lines above the typed name.
inline constexpr auto FileNamePrompt = Cp775Text("Tiriamo failo vardas -");
inline constexpr auto FileNameHint = Cp775Text("Galite nurodyti \"Zorvik\":");
// The report: the line count and the longest line between these.
inline constexpr auto LineCountBefore = Cp775Text("Faile buvo ");
inline constexpr auto LineCountAfter = Cp775Text(" eilučių.");
inline constexpr auto LongestLineBefore = Cp775Text("Didžiausias eilutės  ilgis yra: ");
// The question, and what a yes adds after it.
inline constexpr auto ShowTextQuestion = Cp775Text("Ar žiūrėsite failo tekstą (t/n)? ");
inline constexpr auto NextPageHint = Cp775Text("Kitas puslapis - klavišas Enter.");

static_assert(FileNamePrompt.length == 22);
static_assert(FileNameHint.length == 25);
static_assert(LineCountBefore.length == 11);
static_assert(LineCountAfter.length == 9);
static_assert(LongestLineBefore.length == 32);
static_assert(ShowTextQuestion.length == 33);
static_assert(NextPageHint.length == 32);
