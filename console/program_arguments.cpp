#include "program_arguments.h"

#include <sysexits.h>

#include <cstdio>
#include <cstring>

namespace {

// A write to standard output that fails gives sysexits' I/O error status.
int Print(const char* text) {
    return std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0 ? EX_IOERR : 0;
}

int PrintVersion(const ProgramDescription& program) {
    if (std::printf("%s %s\n", program.name, PROJECT_VERSION) < 0 || std::fflush(stdout) != 0) return EX_IOERR;
    return 0;
}

// sysexits' usage status, which no DOS error code shares.
int Refuse(const ProgramDescription& program, const char* argument) {
    std::fprintf(stderr, "%s: takes no arguments but --help and --version, not \"%s\" (see %s --help)\n",
                 program.name, argument, program.name);
    return EX_USAGE;
}

}  // namespace

int AnswerProgramArguments(int argc, char** argv, const ProgramDescription& program) {
    const bool help = std::strcmp(argv[1], "--help") == 0;
    const bool version = std::strcmp(argv[1], "--version") == 0;
    if (!help && !version) return Refuse(program, argv[1]);
    if (argc > 2) return Refuse(program, argv[2]);
    return help ? Print(program.usage) : PrintVersion(program);
}
