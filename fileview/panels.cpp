// Panels: only the background bits of the attribute are ever set, so every
// text keeps the foreground the console found at start.
#include "panels.h"

#include "console.h"

void StartPanels() {
    SetBackground(0);
    ClearWindow();
}

void OpenPanel(const PanelRecord& panel) {
    SetWindow(panel.left, panel.top, panel.right, panel.bottom);
    SetBackground(panel.background);
    ClearWindow();
}
