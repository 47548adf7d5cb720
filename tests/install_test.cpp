// `cmake --install` into a scratch DESTDIR: the programs, their manual pages
// (compressed, as man reads them) and the copyright file land where they
// belong, and the installed zorvik runs from anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tmux_pane.h"

namespace {

class Installed : public ::testing::Test {
protected:
    FixtureDirectory destination{"install"};

    void SetUp() override {
        const std::string command =
            "DESTDIR=" + destination.Path("") + " cmake --install " BUILD_DIR " --prefix /opt/zv >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Where a file of the prefix landed.
    std::string InPrefix(const std::string& name) const { return destination.Path("opt/zv/" + name); }
};

bool IsExecutable(const std::string& path) {
    struct stat status{};
    return stat(path.c_str(), &status) == 0 && (status.st_mode & S_IXUSR) != 0;
}

TEST_F(Installed, ProgramsAndManualPagesAreInPlace) {
    EXPECT_TRUE(IsExecutable(InPrefix("bin/zorvik")));
    EXPECT_TRUE(IsExecutable(InPrefix("bin/fileview")));
    EXPECT_FALSE(ReadFile(InPrefix("share/man/man1/zorvik.1.gz")).empty());
    EXPECT_FALSE(ReadFile(InPrefix("share/man/man1/fileview.1.gz")).empty());
    EXPECT_FALSE(ReadFile(InPrefix("share/doc/zorvik/copyright")).empty());
}

TEST_F(Installed, ZorvikRunsFromAnotherDirectoryToItsWindowsAndOut) {
    TmuxPane pane("sh -c 'cd / && exec " + InPrefix("bin/zorvik") + "'");
    pane.WaitForText(3, "Enter !");
    pane.Keys({"Enter"});
    const CapturedScreen screen = pane.WaitForText(6, "Pasyvus langas");
    EXPECT_NE(screen.Text(6).find("Pasyvus langas"), std::string::npos) << screen.Dump();
    pane.Keys({"F10"});
    EXPECT_EQ(pane.WaitExit(), 0);
}

}  // namespace
