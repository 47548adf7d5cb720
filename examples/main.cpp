// kavine: a café's order desk. The guest picks a drink from the menu with the
// arrow keys and Enter and types their name; the order goes into the order
// book. "Pabaiga" ends the program, Ctrl-C breaks it off.
#include <pcconsole/console.h>

#include "cafe.h"

int main() {
    StartConsole("kavine");
    DrawCafeScreen();
    uint8_t item = 0;
    for (;;) {
        item = ChooseFromMenu(item);
        if (item == QuitItem) break;
        TakeOrder(item, "uzsakymai.txt");
    }
    SayGoodbye();
    EndProgram(0);
}
