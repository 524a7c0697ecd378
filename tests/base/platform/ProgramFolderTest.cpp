// The program folder: where q5, upgrade and the control module find their files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "base/platform/ProgramFolder.h"

namespace q5::base {
namespace {

TEST(ProgramFolder, EnvironmentWinsElseExecutableFolder) {
    unsetenv("Q5_PROGRAM_DIR");
    const std::string own = ProgramFolder();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ('/', own.back());
    EXPECT_EQ(0, access((own + "base_platform_tests").c_str(), X_OK)) << own;
    setenv("Q5_PROGRAM_DIR", "/tmp/somewhere", 1);
    EXPECT_EQ("/tmp/somewhere/", ProgramFolder());
    unsetenv("Q5_PROGRAM_DIR");
}

// q5, upgrade and the control module all find their folder here; a folder from the environment
// is made absolute and clean, so that each of them builds the same paths from it.
TEST(ProgramFolder, TheFolderFromTheEnvironmentIsAbsoluteAndClean) {
    char cwd[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    const std::string here = std::string(cwd) == "/" ? "/" : std::string(cwd) + "/";
    struct Case {
        const char* forced;
        std::string folder;
    };
    const Case cases[] = {
        {"/tmp/somewhere/", "/tmp/somewhere/"},
        {"/tmp//somewhere///", "/tmp/somewhere/"},
        {"/tmp/a/../somewhere/./", "/tmp/somewhere/"},
        {"relative/dir", here + "relative/dir/"},
        {".", here},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        setenv("Q5_PROGRAM_DIR", c.forced, 1);
        EXPECT_EQ(c.folder, ProgramFolder()) << c.forced;
    }
    unsetenv("Q5_PROGRAM_DIR");
}

}  // namespace
}  // namespace q5::base
