#include "screen_buffer.h"

Cell ScreenBuffer[ScreenCellCount];
