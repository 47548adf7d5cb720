// A newcomer's first run: `make demo` in a fresh copy of the tree, as a user
// who is not root, with nothing on the PATH but what a machine with only a
// compiler has (CMake, make, the compiler and its binary tools, the shell and
// the base commands). The test tools are off the PATH, so a `make demo` that
// asked for them would stop; it must build the programs and start zorvik.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_screens.h"
#include "shell_tools.h"

namespace {

namespace fs = std::filesystem;

// What a machine with only CMake, make and a C++ compiler offers.
const std::vector<std::string> CompilerMachineTools{
    "cmake", "make", "c++", "g++", "gcc", "cc", "cpp", "clang++", "clang",          // the build
    "as", "ld", "ld.bfd", "ld.gold", "ar", "ranlib", "nm", "strip", "objcopy",       // binary tools
    "objdump", "readelf",
    "sh", "bash", "env", "id", "nproc", "uname", "cat", "cp", "mv", "rm", "ln",      // the base system
    "mkdir", "rmdir", "ls", "chmod", "touch", "mktemp", "dirname", "basename", "tr",
    "head", "tail", "sort", "cut", "sed", "grep", "find", "xargs", "gzip", "test",
    "expr", "printf", "echo", "true", "false"};

// A copy of the source tree as a fresh clone has it: no build folders, no git.
void CopySourceTree(const fs::path& to) {
    fs::create_directory(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(SOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("build") || name == ".git") continue;
        fs::copy(entry.path(), to / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
}

// Every file under `root` (and it) given to the user.
void GiveTo(const fs::path& root, uid_t user, gid_t group) {
    ASSERT_EQ(lchown(root.c_str(), user, group), 0) << root;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        ASSERT_EQ(lchown(entry.path().c_str(), user, group), 0) << entry.path();
    }
}

TEST(FirstRun, MakeDemoAsAUserWithOnlyACompilerStartsZorvik) {
    FixtureDirectory scratch("first-run");
    const fs::path tree = scratch.Path("zorvik");
    const fs::path home = scratch.Path("home");
    const fs::path tools = scratch.Path("bin");
    CopySourceTree(tree);
    fs::create_directory(home);
    fs::create_directory(tools);
    for (const std::string& tool : CompilerMachineTools) {
        const std::string found = FindOnPath(tool);
        if (!found.empty()) fs::create_symlink(found, tools / tool);
    }
    ASSERT_TRUE(fs::exists(tools / "cmake") && fs::exists(tools / "make")) << "cmake and make are needed";

    // As root the build runs as nobody; any other user is already one who is not root.
    std::string asUser;
    uid_t user = getuid();
    if (user == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) GTEST_SKIP() << "running as root, and there is no user nobody to build as";
        if (FindOnPath("setpriv").empty()) GTEST_SKIP() << "running as root, and setpriv (util-linux) is not installed";
        user = nobody->pw_uid;
        asUser = "setpriv --reuid=" + std::to_string(user) + " --regid=" + std::to_string(nobody->pw_gid) +
                 " --clear-groups ";
        GiveTo(scratch.Path(""), user, nobody->pw_gid);
    }

    TmuxPane pane(asUser + "env -i HOME=" + home.string() + " PATH=" + tools.string() +
                  " TERM=\"$TERM\" LANG=\"$LANG\" make -C " + tree.string() + " demo JOBS=2");
    const CapturedScreen screen = pane.WaitFor(
        [&pane](const CapturedScreen& s) { return s.Text(3, 2, 28) == ZorvikPrompt || pane.Exited(); },
        std::chrono::minutes(5));
    ASSERT_EQ(screen.Text(3, 2, 28), ZorvikPrompt) << screen.Dump();
    EXPECT_EQ(screen.Text(1, 35, 42), " ZORVIK ");
    EXPECT_EQ(screen.Text(25, 3, 28), "F9-  Rėmelio tipo keitimas");
    EXPECT_EQ(screen.Text(25, 29, 42), "  F10- Pabaiga");

    struct stat program{};
    ASSERT_EQ(stat((tree / "build-programs/demo/zorvik").c_str(), &program), 0);
    EXPECT_EQ(program.st_uid, user) << "zorvik was not built by the user";
    // The user's build is optimised, without the tests, and a warning is no error.
    const std::string cache = ReadFile(tree / "build-programs/CMakeCache.txt");
    for (const char* setting : {"CMAKE_BUILD_TYPE:STRING=Release\n", "BUILD_TESTING:BOOL=OFF\n", "WARNINGS_AS_ERRORS:BOOL=OFF\n"}) {
        EXPECT_NE(cache.find(setting), std::string::npos) << setting;
    }

    pane.Keys({"Enter"});
    pane.WaitForText(6, "Pasyvus langas");
    pane.Keys({"F10"});
    EXPECT_EQ(pane.WaitExit(), 0) << pane.Capture().Dump();
}

}  // namespace
