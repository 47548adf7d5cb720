// The programs' command line, run as plain processes with no controlling
// terminal: --help and --version answer without one, anything else is
// refused with status 64, and no argument at all still needs the terminal.
#include <fcntl.h>
#include <sys/wait.h>
#include <sysexits.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Outcome {
    int status = -1;  // the exit status; -1 when it did not exit
    std::string output;
    std::string errors;
};

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return text;
}

// Runs the program in a session of its own, so that it has no terminal;
// standard output goes to `output` when given ("/dev/full", say).
Outcome RunWithoutTerminal(const char* program, const std::vector<std::string>& arguments, const char* output = nullptr) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        dup2(output != nullptr ? open(output, O_WRONLY) : out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        for (std::string& a : argv) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        execv(program, pointers.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Outcome outcome;
    std::thread errors([&] { outcome.errors = ReadAll(err[0]); });
    outcome.output = ReadAll(out[0]);
    errors.join();
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    return outcome;
}

struct Program {
    const char* path;
    const char* name;
    std::vector<std::string> mentions;  // what its usage must name: its keys, statuses, manual page
};

const Program Programs[] = {
    {ZORVIK, "zorvik", {"Enter", "F9", "F10", "Ctrl-C", "Exit status: 0", "64", "255", "zorvik(1)"}},
    {FILEVIEW, "fileview", {"t, T", "Enter", "Ctrl-C", "Exit status: 0", "64", "123", "255", "fileview(1)"}},
};

TEST(CommandLine, HelpPrintsTheUsageWithoutATerminal) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        const Outcome outcome = RunWithoutTerminal(program.path, {"--help"});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.errors, "");
        EXPECT_EQ(outcome.output.rfind("Usage: " + std::string(program.name) + "\n", 0), 0u) << outcome.output;
        for (const std::string& mention : program.mentions) {
            EXPECT_NE(outcome.output.find(mention), std::string::npos) << mention;
        }
        EXPECT_EQ(outcome.output.find('\033'), std::string::npos) << "nothing for a terminal";
    }
}

TEST(CommandLine, VersionPrintsNameAndVersionOnOneLine) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        const Outcome outcome = RunWithoutTerminal(program.path, {"--version"});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.errors, "");
        EXPECT_EQ(outcome.output, std::string(program.name) + " " + PROJECT_VERSION + "\n");
    }
}

TEST(CommandLine, AnyOtherArgumentIsRefusedWithStatus64) {
    const struct {
        std::vector<std::string> arguments;
        std::string refused;  // the argument the message names
    } cases[] = {
        {{"notes.txt"}, "notes.txt"},     // a file name: the name is asked for, not given
        {{"-h"}, "-h"},                   // no short forms
        {{"--HELP"}, "--HELP"},           //
        {{"--help=x"}, "--help=x"},       //
        {{""}, ""},                       //
        {{"--"}, "--"},                   //
        {{"--help", "x"}, "x"},           // nothing after an option
        {{"--version", "--help"}, "--help"},
        {{"x", "--help"}, "x"},
    };
    for (const Program& program : Programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(program.name) + " " + c.arguments.front() + " ...");
            const Outcome outcome = RunWithoutTerminal(program.path, c.arguments);
            EXPECT_EQ(outcome.status, EX_USAGE);
            EXPECT_EQ(outcome.output, "");
            EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << "one line: " << outcome.errors;
            EXPECT_EQ(outcome.errors.rfind(std::string(program.name) + ": ", 0), 0u) << outcome.errors;
            EXPECT_NE(outcome.errors.find("--help"), std::string::npos) << outcome.errors;
            EXPECT_NE(outcome.errors.find("\"" + c.refused + "\""), std::string::npos) << outcome.errors;
        }
    }
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenFailsWithStatus74) {
    for (const Program& program : Programs) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(program.name) + " " + option);
            EXPECT_EQ(RunWithoutTerminal(program.path, {option}, "/dev/full").status, EX_IOERR);
        }
    }
}

// Without arguments nothing changes: the program needs its terminal.
TEST(CommandLine, NoArgumentStillNeedsTheTerminal) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.name);
        const Outcome outcome = RunWithoutTerminal(program.path, {});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.output, "");
        EXPECT_NE(outcome.errors.find("needs a terminal"), std::string::npos) << outcome.errors;
    }
}

}  // namespace
