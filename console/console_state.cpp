/*
 * Defines the single record shared by screen output and key input.
 */
#include "console_state.h"

// Reset by assignment in place, because WindowTopLeft and CurrentAttribute are references into it.
ConsoleState Console;
