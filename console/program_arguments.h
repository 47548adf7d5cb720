// The command line of a program that takes no arguments but --help and
// --version, as Unix users expect of one.
#pragma once

// What a program says of itself on its command line.
struct ProgramDescription {
    const char* name;   // as the program is called: "zorvik"
    const char* usage;  // the --help text, ending in a line break
};

// Answers --help and --version on standard output, needing no terminal, and
// refuses any other argument with one line on standard error. Returns the
// exit status to end with (0; EX_USAGE for a wrong argument; EX_IOERR when
// standard output takes nothing). Call it only when there are arguments.
int AnswerProgramArguments(int argc, char** argv, const ProgramDescription& program);
