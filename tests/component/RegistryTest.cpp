/*
 * Checks a class registry kept in an INI-style text file, with sections for classes, ProgIDs and
 * type libraries. ClassRegistry works on one file: registering reads it, changes the sections
 * concerned and rewrites it, keeping lines it does not know. LayeredClassRegistry looks through
 * several such files in order, and DefaultPath and SystemPaths derive file locations from
 * environment variables. Statuses tell an unknown class from an unreadable file, while LastError
 * carries the reason as text.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"
#include "component/Registry.h"

namespace {

using namespace com;
using testsupport::ReadText;
using testsupport::RegistryTest;
using testsupport::WriteText;

// Builds the same record for the same n and progId, so a test can call it again for the expected
// values. The class id varies in its first group only: Entry(1) has
// {00000001-1111-2222-3333-444444444444}, the id spelled out in the hand-written files below.
ClassRegistration Entry(uint32_t n, std::string progId = {}) {
    ClassRegistration e;
    e.clsid = MakeGuid("{00000000-1111-2222-3333-444444444444}");
    e.clsid.Data1 = n;
    e.modulePath = "/opt/q5/libthing" + std::to_string(n) + ".so";
    e.progId = std::move(progId);
    e.typeName = "Thing " + std::to_string(n);
    e.threadingModel = "Apartment";
    e.miscStatus = 131473;
    e.version = "2.0.0.2";
    e.typeLib = MakeGuid("{C410BBFB-CC7C-443D-8D03-5A43908E964A}");
    e.control = true;
    return e;
}

using ComponentRegistry = RegistryTest;

TEST_F(ComponentRegistry, ClassesAndProgIdsRoundTripThroughTheFile) {
    ClassRegistry registry(registryPath_);
    ASSERT_EQ(registry.RegisterClass(Entry(1, "TELVANE.TelvaneCtrl.1")), S_OK) << registry.LastError();
    ASSERT_EQ(registry.RegisterClass(Entry(2)), S_OK);

    ClassRegistration read;
    ASSERT_EQ(registry.FindClass(Entry(1).clsid, &read), S_OK);
    const ClassRegistration want = Entry(1, "TELVANE.TelvaneCtrl.1");
    EXPECT_EQ(read.modulePath, want.modulePath);
    EXPECT_EQ(read.progId, want.progId);
    EXPECT_EQ(read.typeName, want.typeName);
    EXPECT_EQ(read.threadingModel, "Apartment");
    EXPECT_EQ(read.miscStatus, 131473u);
    EXPECT_EQ(read.version, "2.0.0.2");
    EXPECT_EQ(read.typeLib, want.typeLib);
    EXPECT_TRUE(read.control);
    EXPECT_FALSE(read.insertable);

    CLSID clsid;
    ASSERT_EQ(registry.FindProgId("TELVANE.TelvaneCtrl.1", &clsid), S_OK);
    EXPECT_EQ(clsid, want.clsid);
    EXPECT_EQ(registry.FindProgId("telvane.telvanectrl.1", &clsid), S_OK) << "ProgIDs ignore case";

    std::vector<ClassRegistration> all;
    ASSERT_EQ(registry.ListClasses(&all), S_OK);
    EXPECT_EQ(all.size(), 2u);

    // The file reads as the registry form a person can check.
    const std::string text = ReadText(registryPath_);
    EXPECT_NE(text.find("[CLSID\\" + FormatGuid(want.clsid) + "]"), std::string::npos) << text;
    EXPECT_NE(text.find("[ProgID\\TELVANE.TelvaneCtrl.1]"), std::string::npos) << text;

    // Takes the ProgID section along with the class, or the name would still resolve to an id that
    // has no class.
    ASSERT_EQ(registry.UnregisterClass(want.clsid), S_OK);
    EXPECT_EQ(registry.FindClass(want.clsid, &read), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(registry.FindProgId("TELVANE.TelvaneCtrl.1", &clsid), REGDB_E_CLASSNOTREG);
    // Nothing left to remove is reported as S_FALSE, a success code, so a caller testing FAILED
    // can unregister twice.
    EXPECT_EQ(registry.UnregisterClass(want.clsid), S_FALSE);
    EXPECT_EQ(registry.FindClass(Entry(2).clsid, &read), S_OK) << "other classes stay";
}

TEST_F(ComponentRegistry, RegisteringAgainReplacesTheOldEntriesAndTheirProgId) {
    ClassRegistry registry(registryPath_);
    ASSERT_EQ(registry.RegisterClass(Entry(1, "Old.Name.1")), S_OK);
    // Same class id with a new name. The old ProgID lives in its own section, so replacing the
    // class section alone would leave Old.Name.1 pointing at the class.
    ClassRegistration moved = Entry(1, "New.Name.1");
    moved.modulePath = "/elsewhere/lib.so";
    ASSERT_EQ(registry.RegisterClass(moved), S_OK);
    ClassRegistration read;
    ASSERT_EQ(registry.FindClass(moved.clsid, &read), S_OK);
    EXPECT_EQ(read.modulePath, "/elsewhere/lib.so");
    CLSID clsid;
    EXPECT_EQ(registry.FindProgId("Old.Name.1", &clsid), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(registry.FindProgId("New.Name.1", &clsid), S_OK);
}

TEST_F(ComponentRegistry, TypeLibrariesRoundTrip) {
    ClassRegistry registry(registryPath_);
    const GUID libid = MakeGuid("{C410BBFB-CC7C-443D-8D03-5A43908E964A}");
    ASSERT_EQ(registry.RegisterTypeLib({libid, "1.0", "TELVANELib", "/opt/q5/libtelvane.so"}), S_OK);
    TypeLibRegistration read;
    ASSERT_EQ(registry.FindTypeLib(libid, &read), S_OK);
    EXPECT_EQ(read.version, "1.0");
    EXPECT_EQ(read.name, "TELVANELib");
    EXPECT_EQ(read.modulePath, "/opt/q5/libtelvane.so");
    ASSERT_EQ(registry.UnregisterTypeLib(libid), S_OK);
    EXPECT_EQ(registry.FindTypeLib(libid, &read), REGDB_E_CLASSNOTREG);
}

TEST_F(ComponentRegistry, ValuesThatCannotBeStoredAreRefusedAndTheFileKept) {
    ClassRegistry registry(registryPath_);
    ASSERT_EQ(registry.RegisterClass(Entry(1, "Good.Name.1")), S_OK);
    const std::string before = ReadText(registryPath_);
    // Each case changes one field of an otherwise acceptable Entry(2), so the refusal can be put
    // down to that field. The ProgID of 40 letters is one over COM's limit of 39.
    struct Case {
        const char* what;
        ClassRegistration entry;
    } cases[] = {
        {"relative module path",
         [] {
             auto e = Entry(2);
             e.modulePath = "lib.so";
             return e;
         }()},
        {"empty module path",
         [] {
             auto e = Entry(2);
             e.modulePath.clear();
             return e;
         }()},
        {"line break in a path",
         [] {
             auto e = Entry(2);
             // Written as is, the path would end at /a and the rest would be read as a new section
             // header.
             e.modulePath = "/a\n[CLSID\\x]";
             return e;
         }()},
        {"line break in the type name",
         [] {
             auto e = Entry(2);
             // In a line-based file the second line would become a key of the class section and
             // name another module.
             e.typeName = "a\nInprocServer32=/evil.so";
             return e;
         }()},
        {"ProgID with a bracket", Entry(2, "Bad]Name")},
        {"ProgID with a blank", Entry(2, "Bad Name")},
        {"ProgID starting with a digit", Entry(2, "1Bad.Name")},
        {"ProgID too long", Entry(2, std::string(40, 'a'))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registry.RegisterClass(c.entry), E_INVALIDARG) << c.what;
        EXPECT_FALSE(registry.LastError().empty()) << c.what;
    }
    EXPECT_EQ(ReadText(registryPath_), before);
}

TEST_F(ComponentRegistry, LinesItDoesNotKnowSurviveARewrite) {
    // Mixes a comment, an unrelated section, a line without =, a blank line and an unknown key in
    // a class section, with both LF and CR LF line ends.
    WriteText(registryPath_,
              "; kept by hand\n"
              "[Settings]\n"
              "Owner=ops\n"
              "a line without a key\n"
              "\n"
              "[CLSID\\{00000001-1111-2222-3333-444444444444}]\r\n"
              "InprocServer32=/opt/q5/libthing1.so\r\n"
              "Custom=kept\r\n");
    ClassRegistry registry(registryPath_);
    ClassRegistration read;
    ASSERT_EQ(registry.FindClass(Entry(1).clsid, &read), S_OK) << "CR LF files read too";
    EXPECT_EQ(read.modulePath, "/opt/q5/libthing1.so");
    // Adding a different class rewrites the file, which sends the unknown lines through reading
    // and writing.
    ASSERT_EQ(registry.RegisterClass(Entry(2)), S_OK);
    const std::string text = ReadText(registryPath_);
    for (const char* kept :
         {"; kept by hand", "[Settings]", "Owner=ops", "a line without a key", "Custom=kept"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
}

// A rewrite once dropped the "[]" header, so the keys under it joined the class above.
TEST_F(ComponentRegistry, ASectionWithoutANameStaysApartOnARewrite) {
    // Version and ProgID are keys that FindClass reads, so if they slid into the section above,
    // class 1 would report 9.9 and Stray.Name.1.
    WriteText(registryPath_,
              "[CLSID\\{00000001-1111-2222-3333-444444444444}]\n"
              "InprocServer32=/opt/q5/libthing1.so\n"
              "[]\n"
              "Version=9.9\n"
              "ProgID=Stray.Name.1\n");
    ClassRegistry registry(registryPath_);
    ASSERT_EQ(registry.RegisterClass(Entry(2)), S_OK);
    ClassRegistration read;
    ASSERT_EQ(registry.FindClass(Entry(1).clsid, &read), S_OK);
    EXPECT_EQ(read.version, "");
    EXPECT_EQ(read.progId, "");
    EXPECT_NE(ReadText(registryPath_).find("[]\nVersion=9.9\n"), std::string::npos)
        << ReadText(registryPath_);
}

TEST_F(ComponentRegistry, AClassWithoutAModuleOrAnUnreadableFileIsAClearFailure) {
    WriteText(registryPath_, "[CLSID\\{00000001-1111-2222-3333-444444444444}]\nTypeName=half written\n");
    ClassRegistry registry(registryPath_);
    ClassRegistration read;
    EXPECT_EQ(registry.FindClass(Entry(1).clsid, &read), REGDB_E_CLASSNOTREG);
    // The status equals that of an unknown class; the text is what tells a section without
    // InprocServer32 apart.
    EXPECT_NE(registry.LastError().find("no module"), std::string::npos) << registry.LastError();

    WriteText(registryPath_, "[ProgID\\Bad.Clsid.1]\nCLSID={not-a-guid}\n");
    CLSID clsid;
    // The ProgID is found but its CLSID value does not parse, hence a status other than not
    // registered.
    EXPECT_EQ(registry.FindProgId("Bad.Clsid.1", &clsid), CO_E_CLASSSTRING);

    ClassRegistry missing(dir_.File("none/registry.ini"));
    EXPECT_EQ(missing.FindClass(Entry(1).clsid, &read), REGDB_E_CLASSNOTREG) << "a missing file is empty";

    ClassRegistry folder(dir_.Path());  // a folder is not a file
    EXPECT_EQ(folder.FindClass(Entry(1).clsid, &read), REGDB_E_READREGDB);
    // Registering has to read the present contents first, so it stops with the read error rather
    // than replacing what it could not read.
    EXPECT_EQ(folder.RegisterClass(Entry(1)), REGDB_E_READREGDB);
}

TEST_F(ComponentRegistry, CreatesTheFoldersOfANewRegistry) {
    ClassRegistry registry(dir_.File("config/q5/registry.ini"));
    ASSERT_EQ(registry.RegisterClass(Entry(3)), S_OK) << registry.LastError();
    ClassRegistration read;
    EXPECT_EQ(registry.FindClass(Entry(3).clsid, &read), S_OK);
}

// Forks three writers on one file while the parent keeps reading it. A writer working from an old
// copy would drop another's entry, and a reader could catch a file half written; the counts below
// would show either.
TEST_F(ComponentRegistry, TwoProcessesRegisteringAtOnceBothLand) {
    constexpr int kProcesses = 3;
    constexpr int kEach = 25;
    // Id 999999 is above the largest child id, 2 * 1000 + 24 = 2024, so no child replaces this
    // entry. It is stored before the first fork, so the reader can expect it from its first pass
    // on.
    const ClassRegistration before = Entry(999999, "Before.Thing");
    ASSERT_EQ(ClassRegistry(registryPath_).RegisterClass(before), S_OK);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit on both paths, so it does not return into the test
        // framework and skips the exit handlers inherited from the parent.
        if (pid == 0) {
            ClassRegistry registry(registryPath_);
            for (int i = 0; i < kEach; ++i) {
                // Blocks of 1000 keep the ids apart, as kEach is far below that: process 1 uses
                // 1000 to 1024.
                uint32_t n = static_cast<uint32_t>(p * 1000 + i);
                if (FAILED(registry.RegisterClass(Entry(n, "P" + std::to_string(n) + ".Thing"))))
                    _exit(1);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    // Meanwhile a reader never sees half a file: the entry made before is always there.
    ClassRegistry reader(registryPath_);
    // Counts misses instead of asserting inside the loop, because a failed ASSERT returns at once
    // and would leave the children without a waitpid.
    int missed = 0;
    for (int i = 0; i < 200; ++i) {
        ClassRegistration read;
        missed += reader.FindClass(before.clsid, &read) != S_OK;
    }
    EXPECT_EQ(missed, 0);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ClassRegistry registry(registryPath_);
    std::vector<ClassRegistration> all;
    ASSERT_EQ(registry.ListClasses(&all), S_OK);
    // 3 * 25 entries from the children plus the one made before give 76; a lost update would make
    // it fewer.
    EXPECT_EQ(all.size(), static_cast<size_t>(kProcesses * kEach + 1));
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kEach; ++i) {
            uint32_t n = static_cast<uint32_t>(p * 1000 + i);
            CLSID clsid;
            ASSERT_EQ(registry.FindProgId("P" + std::to_string(n) + ".Thing", &clsid), S_OK) << n;
            EXPECT_EQ(clsid, Entry(n).clsid);
        }
    }
    // No temporary file is left behind.
    for (const auto& f : std::filesystem::directory_iterator(dir_.Path()))
        EXPECT_EQ(f.path().string().find(".tmp."), std::string::npos) << f.path();
}

TEST(ComponentRegistryPath, FollowsTheEnvironment) {
    // The first three are values for Q5_REGISTRY, XDG_CONFIG_HOME and HOME, in falling priority;
    // nullptr means unset. The first is a complete file path, while the others are folders to
    // which the rest is appended, with .config added for HOME.
    struct Case {
        const char* registry;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/tmp/r.ini", "/x", "/h", "/tmp/r.ini"},
        {nullptr, "/x", "/h", "/x/q5/registry.ini"},
        {"", "/x", "/h", "/x/q5/registry.ini"},
        {nullptr, nullptr, "/h", "/h/.config/q5/registry.ini"},
        {nullptr, "relative", "/h", "/h/.config/q5/registry.ini"},  // XDG paths must be absolute
    };
    // Rows set or unset all three variables, so nothing from the row before leaks in; the 1 lets
    // setenv overwrite an existing value.
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    for (const Case& c : cases) {
        set("Q5_REGISTRY", c.registry);
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(ClassRegistry::DefaultPath(), c.expected);
    }
}

// The variable is a colon-separated list whose order is kept. Entries that are not absolute are
// dropped, so relative::/b leaves /b, and when none remain, /etc/xdg is used.
TEST(ComponentRegistryPath, MachineWideFilesFollowXdgConfigDirs) {
    struct Case {
        const char* dirs;
        std::vector<std::string> expected;
    } cases[] = {
        {nullptr, {"/etc/xdg/q5/registry.ini"}},
        {"", {"/etc/xdg/q5/registry.ini"}},
        {"/site:/etc/xdg", {"/site/q5/registry.ini", "/etc/xdg/q5/registry.ini"}},
        {"relative::/b", {"/b/q5/registry.ini"}},  // only absolute folders count
        {"relative", {"/etc/xdg/q5/registry.ini"}},
    };
    for (const Case& c : cases) {
        c.dirs ? setenv("XDG_CONFIG_DIRS", c.dirs, 1) : unsetenv("XDG_CONFIG_DIRS");
        EXPECT_EQ(ClassRegistry::SystemPaths(), c.expected) << (c.dirs ? c.dirs : "(unset)");
        EXPECT_EQ(ClassRegistry::SystemPath(), c.expected.front());
    }
    // Keeps the last row's value from reaching tests that run later in the same process.
    unsetenv("XDG_CONFIG_DIRS");
}

// Lookups through the per-user file, then the machine-wide ones.
TEST_F(ComponentRegistry, LayersAnswerPerUserFirstThenMachineWide) {
    const std::string user = registryPath_;
    const std::string machine = dir_.File("machine/q5/registry.ini");
    const std::string site = dir_.File("site/q5/registry.ini");
    const ClassRegistration mine = Entry(1, "My.Thing");
    // Same class id and ProgID as mine but another module path, so the path found tells which file
    // answered.
    ClassRegistration machines = Entry(1, "My.Thing");
    machines.modulePath = "/opt/q5/libmachine.so";
    ASSERT_EQ(ClassRegistry(user).RegisterClass(mine), S_OK);
    ASSERT_EQ(ClassRegistry(machine).RegisterClass(machines), S_OK);
    ASSERT_EQ(ClassRegistry(machine).RegisterClass(Entry(2, "Machine.Thing")), S_OK);
    ASSERT_EQ(ClassRegistry(site).RegisterClass(Entry(3, "Site.Thing")), S_OK);
    ASSERT_EQ(ClassRegistry(site).RegisterTypeLib({Entry(3).typeLib, "1.0", "SITELib", "/opt/site.so"}),
              S_OK);

    LayeredClassRegistry layers({user, machine, site});
    struct Case {
        uint32_t n;
        const char* progId;
        std::string module;
        std::string foundIn;
    } cases[] = {
        {1, "My.Thing", mine.modulePath, user},  // the user's own entry hides the machine's
        {2, "Machine.Thing", Entry(2).modulePath, machine},
        {3, "Site.Thing", Entry(3).modulePath, site},
    };
    for (const Case& c : cases) {
        ClassRegistration found;
        ASSERT_EQ(layers.FindClass(Entry(c.n).clsid, &found), S_OK) << c.n << " " << layers.LastError();
        EXPECT_EQ(found.modulePath, c.module) << c.n;
        EXPECT_EQ(layers.FoundIn(), c.foundIn) << c.n;
        CLSID clsid;
        ASSERT_EQ(layers.FindProgId(c.progId, &clsid), S_OK) << c.progId;
        EXPECT_EQ(clsid, Entry(c.n).clsid);
    }
    TypeLibRegistration lib;
    // Registered in the last layer only, so the search has to pass two files without it.
    ASSERT_EQ(layers.FindTypeLib(Entry(3).typeLib, &lib), S_OK);
    EXPECT_EQ(lib.name, "SITELib");

    // Unknown everywhere: the reason names every file looked at.
    ClassRegistration none;
    EXPECT_EQ(layers.FindClass(Entry(9).clsid, &none), REGDB_E_CLASSNOTREG);
    for (const std::string& path : {user, machine, site})
        EXPECT_NE(layers.LastError().find(path), std::string::npos) << layers.LastError();
    // A failed lookup must not leave the path of an earlier hit behind.
    EXPECT_TRUE(layers.FoundIn().empty());
}

TEST_F(ComponentRegistry, AnUnreadableLayerFailsOnlyWhenNoOtherLayerAnswers) {
    const std::string machine = dir_.File("machine/q5/registry.ini");
    ASSERT_EQ(ClassRegistry(machine).RegisterClass(Entry(2)), S_OK);
    // A folder where the per-user file should be cannot be read as a registry.
    LayeredClassRegistry layers({dir_.Path(), machine});
    ClassRegistration found;
    // The first layer cannot be read, yet a hit in a later one still counts as success.
    EXPECT_EQ(layers.FindClass(Entry(2).clsid, &found), S_OK) << layers.LastError();
    EXPECT_EQ(layers.FoundIn(), machine);
    // The readable layer lacks the class, but the unreadable one might have it, so the answer is a
    // read failure rather than not registered.
    EXPECT_EQ(layers.FindClass(Entry(5).clsid, &found), REGDB_E_READREGDB);
    EXPECT_NE(layers.LastError().find(dir_.Path()), std::string::npos) << layers.LastError();
}

TEST(ComponentRegistryProgId, AcceptsOnlyPlainNames) {
    for (const char* good : {"TELVANE.TelvaneCtrl.1", "a", "Q5_Test-Counter.2"})
        EXPECT_TRUE(IsValidProgId(good));
    // A name must start with a letter, which rules out a digit or dot in front. Backslash, ] and =
    // have a meaning in the file's section and key lines.
    for (const char* bad : {"", "1abc", ".abc", "a b", "a\\b", "a]b", "a=b"})
        EXPECT_FALSE(IsValidProgId(bad));
}

}  // namespace
