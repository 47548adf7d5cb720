// The Debian package that `make deb` builds, made by CPack from this build:
// what it holds, what lintian says of it, and a real install with dpkg into
// a scratch root (a database of its own), the installed programs run, then
// its removal, which must leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "shell_tools.h"
#include "tmux_pane.h"

namespace {

namespace fs = std::filesystem;

// `command`'s run, its standard error in its output too.
ShellRun Shell(const std::string& command) { return RunShell(command + " 2>&1"); }

// The tools the package needs that are not installed, "" when none is missing.
std::string MissingTools() {
    std::string missing;
    for (const char* tool : {"dpkg-deb", "dpkg", "dpkg-shlibdeps", "file", "lintian"}) {
        if (Shell(std::string("command -v ") + tool).status != 0) missing += std::string(missing.empty() ? "" : ", ") + tool;
    }
    return missing;
}

const std::string Package = "zorvik_" PROJECT_VERSION "_";
const std::string DevelopmentPackage = "libpcconsole-dev_" PROJECT_VERSION "_";

// Each file's mode, owner and path in a package, from lines like
// "-rwxr-xr-x root/root 78608 2027-01-02 07:52 ./usr/bin/zorvik".
std::set<std::string> PackageFiles(const std::string& deb) {
    const ShellRun listing = Shell("dpkg-deb --contents " + deb);
    EXPECT_EQ(listing.status, 0) << listing.output;
    std::set<std::string> files;
    std::istringstream lines(listing.output);
    for (std::string mode, owner, size, day, time, path; lines >> mode >> owner >> size >> day >> time >> path;) {
        if (mode[0] != 'd') files.insert(mode + " " + owner + " " + path);
    }
    return files;
}

class DebianPackage : public ::testing::Test {
protected:
    FixtureDirectory scratch{"debian-package"};
    std::string deb;             // the programs' package file
    std::string developmentDeb;  // the library's

    void SetUp() override {
        const std::string missing = MissingTools();
        if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing << " (tools/ensure-deps deb test installs them)";
        const ShellRun built = Shell("cpack -G DEB --config " BUILD_DIR "/CPackConfig.cmake -B " + scratch.Path("out"));
        ASSERT_EQ(built.status, 0) << built.output;
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch.Path("out"))) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(Package)) deb = entry.path();
            if (name.starts_with(DevelopmentPackage)) developmentDeb = entry.path();
        }
        ASSERT_FALSE(deb.empty()) << "no " << Package << "*.deb made:\n" << built.output;
        ASSERT_FALSE(developmentDeb.empty()) << "no " << DevelopmentPackage << "*.deb made:\n" << built.output;
    }

    std::string Field(const std::string& name) const { return Shell("dpkg-deb -f " + deb + " " + name).output; }
};

TEST_F(DebianPackage, HoldsTheProgramsManualPagesCopyrightAndChangelog) {
    const std::set<std::string> files = PackageFiles(deb);
    const std::set<std::string> expected{
        "-rwxr-xr-x root/root ./usr/bin/fileview",
        "-rwxr-xr-x root/root ./usr/bin/zorvik",
        "-rw-r--r-- root/root ./usr/share/doc/zorvik/changelog.gz",
        "-rw-r--r-- root/root ./usr/share/doc/zorvik/copyright",
        "-rw-r--r-- root/root ./usr/share/man/man1/fileview.1.gz",
        "-rw-r--r-- root/root ./usr/share/man/man1/zorvik.1.gz",
    };
    EXPECT_EQ(files, expected);

    EXPECT_EQ(Field("Package"), "zorvik\n");
    EXPECT_EQ(Field("Version"), PROJECT_VERSION "\n");
    // dpkg-shlibdeps found the C library the programs link, with its version.
    EXPECT_NE(Field("Depends").find("libc6 (>= "), std::string::npos) << Field("Depends");
}

// The library's package: its static libraries, its public headers (and no
// header of the terminal layer but the port), its CMake package and its
// pkg-config file.
TEST_F(DebianPackage, DevelopmentPackageHoldsTheLibrary) {
    std::set<std::string> paths;
    for (const std::string& file : PackageFiles(developmentDeb)) paths.insert(file.substr(file.rfind(' ') + 1));
    for (const char* wanted : {"/libpcconsole.a", "/libpcconsole-paint.a", "/libpcconsole-terminal.a", "/libpcconsole-pc.a",
                               "/include/pcconsole/console.h", "/include/pcconsole/paint.h",
                               "/include/pcconsole/scripted_terminal.h", "/include/pcconsole/terminal_port.h",
                               "/cmake/pcconsole/pcconsoleConfig.cmake", "/pkgconfig/pcconsole.pc",
                               "/usr/share/doc/libpcconsole-dev/copyright"}) {
        EXPECT_TRUE(std::any_of(paths.begin(), paths.end(), [&](const std::string& path) { return path.ends_with(wanted); }))
            << wanted << " is not in the package";
    }
    for (const char* unwanted : {"/include/pcconsole/terminal.h", "/include/pcconsole/tty_device.h", "/bin/zorvik"}) {
        EXPECT_FALSE(std::any_of(paths.begin(), paths.end(), [&](const std::string& path) { return path.ends_with(unwanted); }))
            << unwanted << " is in the package";
    }
    EXPECT_EQ(Shell("dpkg-deb -f " + developmentDeb + " Package").output, "libpcconsole-dev\n");
}

TEST_F(DebianPackage, LintianFindsNoError) {
    for (const std::string& package : {deb, developmentDeb}) {
        // lintian leaves its caches in TMPDIR: the scratch folder's, so that they go with it.
        const std::string temporary = scratch.Path("lintian-tmp");
        fs::create_directories(temporary);
        const ShellRun lintian = Shell("TMPDIR=" + temporary + " lintian --fail-on error " + package);
        EXPECT_EQ(lintian.status, 0) << package << ":\n" << lintian.output;
        EXPECT_EQ(lintian.output.find("\nE: "), std::string::npos) << package << ":\n" << lintian.output;
    }
}

TEST_F(DebianPackage, InstallsRunsAndIsRemovedWholeByDpkg) {
    // A scratch root with an empty package database. Its dependencies (the C
    // and C++ libraries) are the machine's own and not in that database, so
    // they are not asked for; the programs run on the machine's libraries.
    const std::string root = scratch.Path("root");
    fs::create_directories(root + "/var/lib/dpkg/info");
    fs::create_directories(root + "/var/lib/dpkg/updates");
    scratch.Write("root/var/lib/dpkg/status", "");
    const std::string dpkg = "dpkg --force-not-root --force-depends --root=" + root + " --log=" + scratch.Path("dpkg.log");

    const ShellRun installed = Shell(dpkg + " --install " + deb);
    ASSERT_EQ(installed.status, 0) << installed.output;
    for (const char* program : {"zorvik", "fileview"}) {
        const ShellRun version = Shell(root + "/usr/bin/" + program + " --version");
        EXPECT_EQ(version.status, 0) << version.output;
        EXPECT_EQ(version.output, std::string(program) + " " PROJECT_VERSION "\n");
        // The page installed is the page of the tree.
        EXPECT_EQ(Shell(std::string("gzip -dc ") + root + "/usr/share/man/man1/" + program + ".1.gz").output,
                  ReadFile(std::string(MAN_DIR "/") + program + ".1"));
    }
    EXPECT_NE(ReadFile(root + "/usr/share/doc/zorvik/copyright").find("Permission is hereby granted"), std::string::npos);

    const ShellRun removed = Shell(dpkg + " --remove zorvik");
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_FALSE(fs::exists(root + "/usr")) << Shell("find " + root + "/usr").output;
}

}  // namespace
