// A terminal port for unit tests: key bytes come from a script, what the
// console sends is kept. An empty chunk in the script is a pause long enough
// for any time-out; when the script runs out the terminal is gone. Writes
// are taken, unless told to go otherwise.
//
// A test attaches the console to one (AttachConsole(terminal)), feeds the
// bytes a terminal sends for the keys ("\x1b[B" is Down, "\r" Enter), runs the
// program's step and reads the cells with ScreenText and ScreenAttribute.
#pragma once

#include <string>
#include <vector>

#include "console.h"
#include "terminal_port.h"

class ScriptedTerminal final : public TerminalPort {
public:
    std::string sent;
    int columns = 80;
    int rows = 25;
    // How the next writes go, one each; the bytes of one not Written are dropped.
    std::vector<WriteStatus> writeOutcomes;

    // The key bytes to come, in the pieces a read returns them.
    void Feed(std::vector<std::string> chunks) {
        script_ = std::move(chunks);
        next_ = 0;
    }

    ReadStatus Read(uint8_t* buffer, size_t capacity, int timeoutMs, size_t& received) override {
        received = 0;
        if (next_ >= script_.size()) return timeoutMs < 0 ? ReadStatus::Gone : ReadStatus::TimedOut;
        std::string& chunk = script_[next_];
        if (chunk.empty()) {
            ++next_;
            return ReadStatus::TimedOut;
        }
        received = chunk.size() < capacity ? chunk.size() : capacity;
        chunk.copy(reinterpret_cast<char*>(buffer), received);
        chunk.erase(0, received);
        if (chunk.empty()) ++next_;
        return ReadStatus::Bytes;
    }
    WriteStatus Write(const uint8_t* bytes, size_t length) override {
        const WriteStatus outcome = writeOutcomes.empty() ? WriteStatus::Written : writeOutcomes.front();
        if (!writeOutcomes.empty()) writeOutcomes.erase(writeOutcomes.begin());
        if (outcome == WriteStatus::Written) sent.append(reinterpret_cast<const char*>(bytes), length);
        return outcome;
    }
    void Size(int& c, int& r) override {
        c = columns;
        r = rows;
    }
    void DropInput() override { Feed({}); }

private:
    std::vector<std::string> script_;
    size_t next_ = 0;
};

// The characters of screen row `row` (1-based), columns [from, to], as bytes.
inline std::string ScreenText(int row, int from = 1, int to = ScreenColumns) {
    std::string text;
    for (int column = from; column <= to; ++column) text += static_cast<char>(ScreenCell(column - 1, row - 1)->character);
    return text;
}

inline uint8_t ScreenAttribute(int column, int row) { return ScreenCell(column - 1, row - 1)->attribute; }

inline ByteView Bytes(const std::string& text) {
    return ByteView{reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
