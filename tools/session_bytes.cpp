// Records the bytes zorvik and fileview send to their terminal in a few fixed
// sessions, one file for each, so that two builds can be compared byte for
// byte (cmp): whatever changes inside, what goes on the line must not.
//
//   session_bytes ZORVIK FILEVIEW OUTDIR
//
// Each session runs on a pseudo-terminal of 80 x 25 with a fixed environment
// (TERM, the locale, COLORTERM, nothing else), in a scratch directory of its
// own holding the sample file, so that neither the caller's environment nor
// the output folder's path can show. A key is sent only once the screen has
// settled after the one before (the program sent something and then nothing
// for a while), one key at a time, so that no two updates merge. OUTDIR gets
// NAME.bytes (what the program sent) and NAME.status (its exit status) for
// each session, and the exit status of session_bytes says whether every
// session ran to its end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using namespace std::chrono_literals;

// Quiet for this long after something came: the screen has settled.
constexpr auto Settled = 300ms;
// What a key may take to bring its first byte, on a loaded machine.
constexpr auto FirstByteLimit = 10s;

const std::string Enter = "\r";
const std::string F9 = "\033[20~";
const std::string F10 = "\033[21~";

struct Session {
    std::string name;
    int program;                    // 0: zorvik, 1: fileview
    std::vector<std::string> env;   // the whole environment
    std::vector<std::string> keys;  // sent one at a time
};

// Each character of `text` (UTF-8 or the locale's bytes) as a key of its own.
std::vector<std::string> Typed(const std::string& text, bool utf8 = true) {
    std::vector<std::string> keys;
    for (size_t at = 0; at < text.size();) {
        size_t length = 1;
        const auto lead = static_cast<unsigned char>(text[at]);
        if (utf8 && lead >= 0xC0) length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        keys.push_back(text.substr(at, length));
        at += length;
    }
    return keys;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> keys;
    for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
    return keys;
}

std::vector<std::string> Environment(const std::string& locale, const std::string& colourTerm) {
    std::vector<std::string> env{"TERM=xterm-256color", "LC_ALL=" + locale, "PATH=/usr/bin:/bin"};
    if (!colourTerm.empty()) env.push_back("COLORTERM=" + colourTerm);
    return env;
}

std::vector<Session> Sessions() {
    // zorvik: the start screen, a little typing and Enter; in window 3
    // typing with Lithuanian letters, F9 three times, rows begun past the
    // window's last (a scroll), and F10. Every key changes the screen, so
    // that each brings bytes to wait for.
    const auto zorvikKeys = [](const std::string& letters, bool utf8) {
        return Joined({Typed("ab"), {Enter}, Typed("Labas, " + letters + "!", utf8), {F9, F9, F9},
                       {Enter, "1", Enter, "2", Enter, "3", Enter, "4", Enter, "5"}, Typed("galas"), {F10}});
    };
    // fileview: the sample file's name, the report, 't', the pages, the end.
    const std::vector<std::string> paging =
        Joined({Typed("pavyzdys.txt"), {Enter}, {"t"}, {Enter, Enter, Enter}});
    return {
        {"zorvik-utf8-truecolor", 0, Environment("C.UTF-8", "truecolor"), zorvikKeys("ąžuolas", true)},
        {"zorvik-utf8", 0, Environment("C.UTF-8", ""), zorvikKeys("ąžuolas", true)},
        {"zorvik-iso8859-13", 0, Environment("lt_LT.ISO-8859-13", ""), zorvikKeys("\xE0\xFEuolas", false)},
        {"fileview-pages", 1, Environment("C.UTF-8", "truecolor"), paging},
        {"fileview-missing-file", 1, Environment("C.UTF-8", "truecolor"), Joined({Typed("nera.txt"), {Enter}})},
        {"fileview-answer-no", 1, Environment("C.UTF-8", ""), Joined({Typed("pavyzdys.txt"), {Enter}, {"n"}})},
    };
}

// 50 lines of code page 775 text, CR LF, some of them long: three pages.
std::string SampleText() {
    std::string text;
    for (int line = 1; line <= 50; ++line) {
        text += "Eilut\xD7 " + std::to_string(line) + ": \xD0\xD1\xD2\xD3 \xB5\xB6";
        text += std::string(static_cast<size_t>(line * 7 % 60), static_cast<char>('a' + line % 26));
        text += "\r\n";
    }
    return text;
}

// Reads until the program has sent something and then been quiet for
// Settled; false when nothing came at all.
bool Settle(PtySession& session) {
    const size_t before = session.received;
    const auto end = std::chrono::steady_clock::now() + FirstByteLimit;
    while (session.received == before && std::chrono::steady_clock::now() < end) ReadUntilQuiet(session, 100ms);
    if (session.received == before) return false;
    ReadUntilQuiet(session, Settled);
    return true;
}

bool Run(const Session& session, const std::string& program, const std::filesystem::path& out) {
    std::vector<std::string> env = session.env;
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const char* const argv[] = {program.c_str(), nullptr};
    std::string transcript;
    PtySession pty;
    pty.transcript = &transcript;
    bool complete = StartPty(pty, argv, 80, 25, envp.data()) && Settle(pty);
    for (size_t n = 0; complete && n < session.keys.size(); ++n) {
        const bool last = n + 1 == session.keys.size();
        complete = SendPty(pty, session.keys[n]) && (Settle(pty) || last);
    }
    const int status = WaitPtyExit(pty, 10s);
    ReadUntilQuiet(pty, Settled);
    ClosePty(pty);
    std::ofstream(out / (session.name + ".bytes"), std::ios::binary) << transcript;
    std::ofstream(out / (session.name + ".status")) << status << "\n";
    if (!complete || status < 0) std::fprintf(stderr, "session_bytes: %s did not run to its end\n", session.name.c_str());
    return complete && status >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: session_bytes ZORVIK FILEVIEW OUTDIR\n");
        return 2;
    }
    std::error_code error;
    const std::string programs[] = {std::filesystem::absolute(argv[1]).string(),
                                    std::filesystem::absolute(argv[2]).string()};
    const std::filesystem::path out = std::filesystem::absolute(argv[3]);
    std::filesystem::create_directories(out, error);
    char scratch[] = "/tmp/session_bytes.XXXXXX";
    if (mkdtemp(scratch) == nullptr) {
        std::perror("session_bytes: mkdtemp");
        return 2;
    }
    const std::filesystem::path home = std::filesystem::current_path();
    std::ofstream(std::filesystem::path(scratch) / "pavyzdys.txt", std::ios::binary) << SampleText();
    std::filesystem::current_path(scratch);
    clearenv();  // each session's environment is all the program gets
    bool allRan = true;
    for (const Session& session : Sessions()) allRan = Run(session, programs[session.program], out) && allRan;
    std::filesystem::current_path(home);
    std::filesystem::remove_all(scratch, error);
    return allRan ? 0 : 1;
}
