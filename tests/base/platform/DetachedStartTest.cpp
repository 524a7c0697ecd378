// A program started on its own runs with the umask it was given, in its folder, outside this
// process's children; one that cannot start says why.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/platform/DetachedStart.h"

namespace {

namespace fs = std::filesystem;

class DetachedStartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("detached-start-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // What the started shell wrote, once it has (it is not ours to wait for).
    std::string WaitForFile(const fs::path& path) const {
        for (int i = 0; i < 500 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder;
};

TEST_F(DetachedStartTest, RunsWithTheGivenUmaskInItsFolderAsNobodysChild) {
    const mode_t own = ::umask(077);
    const fs::path note = folder / "note";
    struct Case {
        mode_t umask;
        const char* shown;
    };
    for (const Case& c : {Case{022, "0022"}, Case{002, "0002"}, Case{077, "0077"}}) {
        SCOPED_TRACE(c.shown);
        fs::remove(note);
        // The note appears whole: written aside, then moved.
        const int why = q5::base::StartDetached(
            {"/bin/sh",
             {"-c", "{ umask; pwd; cat /proc/$$/stat | cut -d' ' -f4; } > note.part && mv note.part note"},
             folder.string(),
             c.umask});
        ASSERT_EQ(why, 0);
        std::istringstream lines(WaitForFile(note));
        std::string umask, pwd, parent;
        std::getline(lines, umask);
        std::getline(lines, pwd);
        std::getline(lines, parent);
        EXPECT_EQ(umask, c.shown);
        EXPECT_EQ(fs::path(pwd), fs::canonical(folder));
        EXPECT_NE(parent, std::to_string(::getpid()));
    }
    // This process's own umask is as it was.
    EXPECT_EQ(::umask(own), 077u);
}

TEST_F(DetachedStartTest, AProgramThatCannotStartSaysWhy) {
    const fs::path script = folder / "not-executable";
    std::ofstream(script) << "#!/bin/sh\nexit 0\n";
    fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        std::string program;
        std::string workingFolder;
        int why;
    };
    const Case cases[] = {{(folder / "missing").string(), "", ENOENT},
                          {script.string(), "", EACCES},
                          {"/bin/true", (folder / "no-such-folder").string(), ENOENT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " in " + c.workingFolder);
        EXPECT_EQ(q5::base::StartDetached({c.program, {}, c.workingFolder, 022}), c.why);
    }
}

}  // namespace
