// Which layout is in force and where each file of the programs lives in it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/platform/DiagnosticLogs.h"
#include "base/platform/FileLayout.h"
#include "sim/host/TempProgramFolder.h"

namespace q5::base {
namespace {

namespace fs = std::filesystem;

// A program folder with the agent's XDG folders and an administrator's folder beside it.
class FileLayoutTest : public ::testing::Test {
  protected:
    // Points every per-user folder below the temporary root, so the tests stay out of the real
    // home. Only the administrator's folder is created; "home" is left missing so that tests can
    // tell whether the code under test made it.
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (root() / "home/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (root() / "home/state").c_str(), 1);
        setenv("HOME", (root() / "home").c_str(), 1);
        fs::create_directories(admin());
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_STATE_HOME");
    }
    fs::path root() const { return folder.path(); }
    fs::path admin() const { return root() / "etc/q5"; }
    // The layout functions return folders as strings ending in a slash, so the expected text needs
    // one too.
    std::string Program() const { return root().string() + "/"; }
    // The marker file's presence switches the folder to the packaged layout; its text may name the
    // administrator's folder.
    void Package(const std::string& markerText) const { folder.WriteFile(kPackagedLayoutMarker, markerText); }
    // Creates the parent folders first, because ofstream makes none, and writes in binary so the
    // bytes on disk are exactly the text.
    static void Write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty string, so use fs::exists where missing and
    // empty must differ.
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    q5::sim::TempProgramFolder folder{"q5-layout"};
};

TEST_F(FileLayoutTest, PortableFolderKeepsEverythingBesideThePrograms) {
    // A decoy: the portable layout must leave this file out of the layers even though it exists.
    Write(admin() / "config.ini", "administrator's");
    EXPECT_EQ(CurrentLayout(), Layout::Portable);
    EXPECT_EQ(AdministratorFolder(), "");
    EXPECT_EQ(AgentSettingsFolder(), Program());
    EXPECT_EQ(LogFolder(), Program());
    // None of these files exists in the program folder, yet each is still named as the single
    // layer and as the file to write.
    for (const char* name : {"config.ini", "lock.ini", "pbxtype.ini", "q5.ini"}) {
        EXPECT_EQ(SettingsLayers(name), std::vector<std::string>{Program() + name})
            << "missing or not, the folder's own alone";
        EXPECT_EQ(SettingsFileToWrite(name), Program() + name);
    }
    EXPECT_FALSE(fs::exists(root() / "home")) << "nothing is made in the agent's folders";
}

TEST_F(FileLayoutTest, PackagedInstallReadsTheAdministratorsLayerUnderTheAgentsAndWritesTheAgents) {
    // The line end after the path must not become part of the folder name.
    Package(admin().string() + "\n");
    ASSERT_EQ(CurrentLayout(), Layout::Packaged);
    EXPECT_EQ(AdministratorFolder(), admin().string() + "/");
    const std::string agent = (root() / "home/config/q5/").string();
    EXPECT_EQ(AgentSettingsFolder(), agent);
    EXPECT_EQ(LogFolder(), (root() / "home/state/q5/").string());
    EXPECT_EQ(StateFolder(), (root() / "home/state/q5/").string());

    // Whether or not either file exists: the administrator's below, the agent's on top.
    Write(admin() / "pbxtype.ini", "[system]\npbxtype=2\ncodepage=GB18030\n");
    Write(agent + "q5.ini", "[q5]\nHttpTimeoutMs=5000\n");
    // The three names cover a file in neither folder, one only in the administrator's and one only
    // in the agent's; the two layers are the same each time, lowest first.
    for (const char* name : {"config.ini", "pbxtype.ini", "q5.ini"}) {
        EXPECT_EQ(SettingsLayers(name),
                  (std::vector<std::string>{admin().string() + "/" + name, agent + name}))
            << name;
    }
    EXPECT_EQ(SettingsLayers("lock.ini"), std::vector<std::string>{agent + "lock.ini"})
        << "the idle lock is the agent's alone";

    // A write goes to the agent's own file and copies nothing of the administrator's into it.
    ASSERT_FALSE(fs::exists(agent + "pbxtype.ini"));
    EXPECT_EQ(SettingsFileToWrite("pbxtype.ini"), agent + "pbxtype.ini");
    EXPECT_TRUE(fs::is_directory(agent));
    EXPECT_FALSE(fs::exists(agent + "pbxtype.ini"));
    EXPECT_EQ(SettingsFileToWrite("config.ini"), agent + "config.ini");
    EXPECT_EQ(Read(admin() / "pbxtype.ini"), "[system]\npbxtype=2\ncodepage=GB18030\n");
}

TEST_F(FileLayoutTest, MarkerWithoutAnAbsoluteFolderMeansEtcQ5) {
    // An empty marker, a plain word and a relative path all still mean packaged: presence decides
    // the layout, and the text only matters when it is an absolute path.
    for (const char* text : {"", "packaged\n", "relative/etc\n"}) {
        Package(text);
        EXPECT_EQ(CurrentLayout(), Layout::Packaged) << text;
        EXPECT_EQ(AdministratorFolder(), "/etc/q5/") << text;
    }
    // Without XDG variables the agent's folders are the XDG defaults under HOME.
    unsetenv("XDG_CONFIG_HOME");
    setenv("XDG_STATE_HOME", "relative", 1);  // XDG ignores relative paths
    EXPECT_EQ(AgentSettingsFolder(), (root() / "home/.config/q5/").string());
    EXPECT_EQ(LogFolder(), (root() / "home/.local/state/q5/").string());
}

TEST_F(FileLayoutTest, PackagedLogsGoToTheAgentsStateFolderOnlyWhenItsLogFoldersExist) {
    Package(admin().string() + "\n");
    // Neither the state folder nor Log2 exists yet, and logging must not create them.
    WriteControlLog(nullptr, 5, "before the folders exist");
    EXPECT_FALSE(fs::exists(root() / "home/state")) << "the logs stay off until switched on";
    fs::create_directories(root() / "home/state/q5/Log2");
    fs::create_directories(root() / "home/state/q5/Log3");
    WriteControlLog(nullptr, 5, "control line");
    WriteLinkLogLine(5, "here", "link line");
    // The distance to a default-constructed iterator, which is the end, counts the entries: one
    // log file in each folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(root() / "home/state/q5/Log2"), {}), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(root() / "home/state/q5/Log3"), {}), 1);
    EXPECT_FALSE(fs::exists(root() / "Log2"));
}

// Keeps the set-id and sticky bits along with the permissions, so an unexpected one fails the
// comparison. A path that cannot be read gives -1, which equals no real mode.
int ModeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// What is made for the agent is the agent's alone whatever the umask; the umask decides otherwise.
TEST_F(FileLayoutTest, FoldersMadeOwnerOnlyAreTheAgentsWhateverTheUmask) {
    // The umask in force during the call, the privacy asked for, and the mode expected on each
    // newly made folder.
    struct Case {
        mode_t umask;
        Privacy privacy;
        int folder;
    };
    // With Privacy::Umask the mode is 0777 less the umask, so 022 gives 0755. The 0277 row is the
    // hard one: mkdir with 0700 alone would leave 0500, without the owner's write bit, so
    // OwnerOnly cannot rely on the mkdir mode.
    const Case cases[] = {{0, Privacy::OwnerOnly, 0700},    {022, Privacy::OwnerOnly, 0700},
                          {0277, Privacy::OwnerOnly, 0700}, {0, Privacy::Umask, 0777},
                          {022, Privacy::Umask, 0755},      {077, Privacy::Umask, 0700}};
    fs::create_directories(root() / "existing");
    // Set explicitly, since the mode from create_directories depends on the umask the tests were
    // started with.
    fs::permissions(root() / "existing", fs::perms(0755));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask);
        // A new number for each case makes all three levels below "existing" new, so no mode is
        // left over from an earlier case.
        const fs::path made = root() / "existing" / std::to_string(n++) / "a" / "b";
        const mode_t old = ::umask(c.umask);
        // The result is kept and checked only after the umask is restored. The umask belongs to
        // the whole process, and a failing ASSERT here would return with it still changed.
        const bool ok = MakeFolders(made.string() + "/", c.privacy);
        ::umask(old);
        ASSERT_TRUE(ok);
        EXPECT_EQ(ModeOf(made), c.folder);
        EXPECT_EQ(ModeOf(made.parent_path()), c.folder);
        EXPECT_EQ(ModeOf(root() / "existing"), 0755) << "a folder that was there stays as it was";
    }
    // These are the modes to ask for at creation, before the umask applies: 0666 under 022 ends as
    // 0644.
    EXPECT_EQ(NewFileMode(Privacy::OwnerOnly), 0600);
    EXPECT_EQ(NewFileMode(Privacy::Umask), 0666);
    // A file where a folder should be: no folder, and false.
    Write(root() / "existing/file", "x");
    EXPECT_FALSE(MakeFolders((root() / "existing/file/below").string(), Privacy::OwnerOnly));
}

TEST_F(FileLayoutTest, MakePrivateTakesGroupAndOthersAway) {
    Write(root() / "open/file", "x");
    fs::permissions(root() / "open", fs::perms(0755));
    fs::permissions(root() / "open/file", fs::perms(0664));
    // The owner's bits stay as they were and the rest are cleared: 0755 becomes 0700 for the
    // folder, 0664 becomes 0600 for the file.
    EXPECT_TRUE(MakePrivate((root() / "open").string()));
    EXPECT_TRUE(MakePrivate((root() / "open/file").string()));
    EXPECT_EQ(ModeOf(root() / "open"), 0700);
    EXPECT_EQ(ModeOf(root() / "open/file"), 0600);
    EXPECT_FALSE(MakePrivate((root() / "missing").string()));
}

TEST_F(FileLayoutTest, PackagedPrivacyIsOwnerOnlyAndTheAgentsSettingsFolderIsPrivate) {
    EXPECT_EQ(AgentFilesPrivacy(), Privacy::Umask);
    Package(admin().string() + "\n");
    EXPECT_EQ(AgentFilesPrivacy(), Privacy::OwnerOnly);
    Write(admin() / "pbxtype.ini", "[system]\npbxtype=2\n");
    fs::permissions(admin() / "pbxtype.ini", fs::perms(0644));
    // Under 022 an ordinary mkdir would give 0755, so the 0700 expected below can only come from
    // the owner-only privacy.
    const mode_t old = ::umask(022);
    // Asking for the path to write already creates the agent's settings folder, and its missing
    // parent home/config with it, but not the file.
    const std::string written = SettingsFileToWrite("pbxtype.ini");
    ::umask(old);
    EXPECT_FALSE(fs::exists(written)) << "nothing of the administrator's is copied to be written over";
    EXPECT_EQ(ModeOf(AgentSettingsFolder()), 0700);
    EXPECT_EQ(ModeOf(root() / "home/config"), 0700);
}

// What a packaged program and its children create without a mode of their own (a toolkit's file)
// is the agent's alone; a portable folder's umask stays as it was given.
TEST_F(FileLayoutTest, PackagedProgramsCreateOwnerOnlyWhateverTheUmaskTheyWereGiven) {
    // The umask the program starts with and the one expected after the call.
    struct Case {
        bool packaged;
        mode_t given;
        mode_t after;
    };
    // Packaged, both 022 and 002 end as 077, which takes everything from group and others;
    // portable, each comes back unchanged.
    const Case cases[] = {{false, 022, 022}, {false, 002, 002}, {true, 022, 077}, {true, 002, 077}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.packaged ? "packaged" : "portable") << " umask " << std::oct << c.given);
        // Clears the marker a packaged case may have left, so the order of the rows does not
        // matter; removing a missing file is no error.
        fs::remove(root() / kPackagedLayoutMarker);
        if (c.packaged)
            Package(admin().string() + "\n");
        const mode_t old = ::umask(c.given);
        KeepNewFilesPrivateWhenPackaged();
        // A umask can only be read by setting one, so this single call fetches the result and
        // restores the test process's own value.
        const mode_t now = ::umask(old);
        EXPECT_EQ(now, c.after);
    }
}

}  // namespace
}  // namespace q5::base
