// Records the bytes a terminal sends for each key: runs inside the terminal,
// its own terminal in raw mode, and for each key name read from the control
// pipe writes one line "TERMINAL<tab>KEY<tab>BYTES" (the bytes in hex,
// separated by spaces; empty when the key sent nothing) to the output file.
//
//   key_dump TERMINAL CONTROL_FIFO ACK_FIFO OUTPUT
//
// For each key: read its name from CONTROL_FIFO, answer "ready" on ACK_FIFO,
// take what comes until the terminal has been quiet for a while (or sent
// nothing at all), write the line, answer "done". An empty name ends it.
// tools/record-keys drives it, pressing each key with xdotool in between.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// How long a key may take to send its first byte, and how long the terminal
// must then stay quiet for the key to be over.
constexpr int FirstByteMs = 1500;
constexpr int QuietMs = 300;

// Bytes of one key, waiting first for the first and then for quiet.
std::string TakeKey(int tty) {
    std::string bytes;
    for (;;) {
        pollfd wait{tty, POLLIN, 0};
        if (poll(&wait, 1, bytes.empty() ? FirstByteMs : QuietMs) <= 0) return bytes;
        char chunk[256];
        const ssize_t got = read(tty, chunk, sizeof chunk);
        if (got <= 0) return bytes;
        bytes.append(chunk, static_cast<size_t>(got));
    }
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (const char byte : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%s%02x", hex.empty() ? "" : " ", static_cast<unsigned char>(byte));
        hex += pair;
    }
    return hex;
}

std::string ReadLine(FILE* control) {
    std::string line;
    for (int c; (c = std::fgetc(control)) != EOF && c != '\n';) line += static_cast<char>(c);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: key_dump TERMINAL CONTROL_FIFO ACK_FIFO OUTPUT\n");
        return 2;
    }
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    termios saved{};
    if (tty < 0 || tcgetattr(tty, &saved) != 0) {
        std::perror("key_dump: /dev/tty");
        return 1;
    }
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(tty, TCSANOW, &raw);
    FILE* control = std::fopen(argv[2], "r");
    FILE* ack = std::fopen(argv[3], "w");
    FILE* output = std::fopen(argv[4], "a");
    if (control == nullptr || ack == nullptr || output == nullptr) {
        tcsetattr(tty, TCSANOW, &saved);
        std::perror("key_dump");
        return 1;
    }
    for (std::string key; !(key = ReadLine(control)).empty();) {
        tcflush(tty, TCIFLUSH);  // nothing left over from an earlier key
        std::fputs("ready\n", ack);
        std::fflush(ack);
        std::fprintf(output, "%s\t%s\t%s\n", argv[1], key.c_str(), Hex(TakeKey(tty)).c_str());
        std::fflush(output);
        std::fputs("done\n", ack);
        std::fflush(ack);
    }
    tcsetattr(tty, TCSANOW, &saved);
    return 0;
}
