// Asks the terminal it runs on for the modes the programs change and give
// back: xterm's Alt mode (DECRQM: CSI ? 1036 $ p) and the cursor colour
// (OSC 12 ; ? BEL). Prints the replies as they came, their bytes in hex
// separated by spaces, on one line; "" when the terminal answered nothing
// (urxvt does not tell its cursor colour). For the real-emulator tests: run
// before and after a program, the two lines must be the same.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr char Questions[] = "\x1b[?1036$p\x1b]12;?\a";

// How long the first reply may take, and the quiet that ends the replies.
constexpr int FirstReplyMs = 1500;
constexpr int QuietMs = 300;

std::string Replies(int tty) {
    std::string bytes;
    for (;;) {
        pollfd wait{tty, POLLIN, 0};
        if (poll(&wait, 1, bytes.empty() ? FirstReplyMs : QuietMs) <= 0) return bytes;
        char chunk[256];
        const ssize_t got = read(tty, chunk, sizeof chunk);
        if (got <= 0) return bytes;
        bytes.append(chunk, static_cast<size_t>(got));
    }
}

}  // namespace

int main() {
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    termios saved{};
    if (tty < 0 || tcgetattr(tty, &saved) != 0) return 1;
    termios raw = saved;
    cfmakeraw(&raw);
    if (tcsetattr(tty, TCSANOW, &raw) != 0) return 1;
    const bool asked = write(tty, Questions, sizeof Questions - 1) == static_cast<ssize_t>(sizeof Questions - 1);
    const std::string replies = asked ? Replies(tty) : "";
    tcsetattr(tty, TCSANOW, &saved);
    for (size_t at = 0; at < replies.size(); ++at) {
        std::printf("%s%02x", at == 0 ? "" : " ", static_cast<unsigned char>(replies[at]));
    }
    std::printf("\n");
    return asked ? 0 : 1;
}
