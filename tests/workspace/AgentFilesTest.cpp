// The agent's own files on disk: one folder per account, never shared; the recent calls in the
// state folder, the agent's alone whatever the umask; a damaged list kept beside the list; the
// modes of every file q5 and the control write in either layout.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <filesystem>
#include <fstream>

#include "base/platform/DiagnosticLogs.h"
#include "base/platform/FileLayout.h"
#include "base/settings/PbxTypeFile.h"
#include "client/platform/AgentFiles.h"
#include "client/session/SubMain.h"
#include "client/session/frmSetup.h"
#include "client/workspace/RecentCallsDialog.h"
#include "sim/host/TempProgramFolder.h"
#include "tests/support/LogCapture.h"

namespace {

namespace fs = std::filesystem;
using q5::workspace::RecentCallsStore;

const QDateTime T0(QDate(2026, 12, 22), QTime(10, 0, 0));

int ModeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777)
                                                                   : -1;
}

void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program folder, the agent's XDG folders beside it, and the umask of an ordinary desktop.
class AgentFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (folder.path() / "home/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (folder.path() / "home/state").c_str(), 1);
        oldUmask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldUmask_);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_STATE_HOME");
    }
    void Package() const {
        folder.WriteFile(q5::base::kPackagedLayoutMarker, (folder.path() / "etc/q5").string() + "\n");
    }
    QString Program(const char* name = "") const {
        return QString::fromStdString((folder.path() / name).string());
    }
    QString Config(const char* name = "") const { return Program("home/config/q5/") + QLatin1String(name); }
    QString State(const char* name = "") const { return Program("home/state/q5/") + QLatin1String(name); }

    // A store opened for the account, with one call saved.
    void SaveOneCall(RecentCallsStore& store, const QString& account) {
        store.OpenFor(account);
        store.calls().Dialled(QStringLiteral("13800001111"), T0);
        store.calls().Ended(T0.addSecs(30));
        store.Save();
    }

    q5::sim::TempProgramFolder folder{"q5-agent-files"};
    mode_t oldUmask_ = 0;
};

// One to one: no two accounts share a folder, a job number keeps the name it always had, and
// nothing climbs out of agents/.
TEST_F(AgentFilesTest, EveryAccountHasAFolderOfItsOwnAndNoTwoShareOne) {
    struct Case {
        QString account;
        QString folder;
    };
    const Case cases[] = {
        {QStringLiteral("agent1"), QStringLiteral("agent1")},
        {QStringLiteral("1001"), QStringLiteral("1001")},
        {QStringLiteral("a_b-9"), QStringLiteral("a_b-9")},
        {QStringLiteral("X41"), QStringLiteral("X41")},
        {QStringLiteral(".."), QStringLiteral("x2e2e")},
        {QStringLiteral("x2e2e"), QStringLiteral("x7832653265")},
        {QStringLiteral("x41"), QStringLiteral("x783431")},
        {QStringLiteral("A"), QStringLiteral("A")},
        {QStringLiteral("x"), QStringLiteral("x78")},
        {QString(), QStringLiteral("x")},
        {QStringLiteral("/"), QStringLiteral("x2f")},
        {QStringLiteral("../etc"), QStringLiteral("x2e2e2f657463")},
        {QStringLiteral("a/b"), QStringLiteral("x612f62")},
        {QStringLiteral("张三"), QStringLiteral("xe5bca0e4b889")},
        {QStringLiteral("agent 1"), QStringLiteral("x6167656e742031")},
        {QString(64, QLatin1Char('7')), QString(64, QLatin1Char('7'))},
        {QString(65, QLatin1Char('7')),
         QStringLiteral("x") +
             QString(65, QLatin1Char('3')).replace(QStringLiteral("3"), QStringLiteral("37"))},
    };
    QSet<QString> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account.toStdString());
        EXPECT_EQ(q5::AgentFolderName(c.account), c.folder);
        EXPECT_EQ(q5::AgentFolder(c.account), Program("agents/") + c.folder + QLatin1Char('/'));
        names.insert(q5::AgentFolderName(c.account));
    }
    EXPECT_EQ(names.size(), static_cast<qsizetype>(std::size(cases)));
}

// Packaged, the list is state: below $XDG_STATE_HOME/q5/, and the copy an earlier version kept
// below the settings folder is moved there once, with all it held.
TEST_F(AgentFilesTest, PackagedRecentCallsLiveInTheStateFolderAndAnEarlierFolderMovesThereOnce) {
    Package();
    Write(Config("agents/agent1/recent-calls.json"), R"({"calls":[{"time":"2026-12-21T09:00:00",
        "direction":"in","number":"8001","seconds":3,"answered":true}]})");
    Write(Config("agents/agent1/notes"), "kept");
    RecentCallsStore store;
    store.OpenFor(QStringLiteral("agent1"));
    EXPECT_EQ(store.path(), State("agents/agent1/recent-calls.json"));
    ASSERT_EQ(store.calls().calls().size(), 1);
    EXPECT_EQ(Read(State("agents/agent1/notes")), "kept");
    EXPECT_FALSE(QFileInfo::exists(Config("agents/agent1")));

    // Once: a folder that turns up at the old place later is left alone.
    Write(Config("agents/agent1/recent-calls.json"), R"({"calls":[]})");
    RecentCallsStore again;
    again.OpenFor(QStringLiteral("agent1"));
    EXPECT_EQ(again.calls().calls().size(), 1);
}

// Where the old mapping named a folder differently it is moved to the new name; where two accounts
// met in it, each keeps a copy of what it held.
TEST_F(AgentFilesTest, AFolderUnderTheOldMappingIsMovedOrCopiedWhenTwoAccountsSharedIt) {
    const QByteArray x41 = R"({"calls":[{"time":"2026-12-21T09:00:00","number":"8041","seconds":0}]})";
    const QByteArray shared = R"({"calls":[{"time":"2026-12-21T09:00:00","number":"8046","seconds":0}]})";
    Write(Program("agents/x41/recent-calls.json"), x41);       // only "x41" ever had this name
    Write(Program("agents/x2e2e/recent-calls.json"), shared);  // "x2e2e" and ".." both had it
    q5::test::LogCapture log;

    RecentCallsStore store;
    store.OpenFor(QStringLiteral("x41"));
    ASSERT_EQ(store.calls().calls().size(), 1);
    EXPECT_EQ(store.calls().calls().front().number, QStringLiteral("8041"));
    EXPECT_FALSE(QFileInfo::exists(Program("agents/x41")));
    EXPECT_TRUE(log.Contains(QStringLiteral("moved from ") + Program("agents/x41")));

    RecentCallsStore literal;
    literal.OpenFor(QStringLiteral("x2e2e"));
    ASSERT_EQ(literal.calls().calls().size(), 1);
    EXPECT_EQ(literal.path(), Program("agents/x7832653265/recent-calls.json"));
    RecentCallsStore dots;
    dots.OpenFor(QStringLiteral(".."));
    ASSERT_EQ(dots.calls().calls().size(), 1);
    EXPECT_EQ(dots.path(), Program("agents/x2e2e/recent-calls.json"));

    // From now on they are two lists.
    literal.calls().Dialled(QStringLiteral("8047"), T0);
    literal.calls().Ended(T0.addSecs(1));
    literal.Save();
    RecentCallsStore dotsAgain;
    dotsAgain.OpenFor(QStringLiteral(".."));
    EXPECT_EQ(dotsAgain.calls().calls().size(), 1);
}

// Whatever the umask, the list and its folders are the agent's alone, in either layout; an older
// version's too-open folder and file are closed.
TEST_F(AgentFilesTest, TheRecentCallsAreTheAgentsAloneInEitherLayout) {
    for (const bool packaged : {false, true}) {
        SCOPED_TRACE(packaged ? "packaged" : "portable");
        if (packaged) {
            Package();
        }
        const QString agents = packaged ? State("agents") : Program("agents");
        RecentCallsStore fresh;
        SaveOneCall(fresh, QStringLiteral("agent1"));
        EXPECT_EQ(ModeOf(agents), 0700);
        EXPECT_EQ(ModeOf(agents + QStringLiteral("/agent1")), 0700);
        EXPECT_EQ(ModeOf(fresh.path()), 0600);

        Write(agents + QStringLiteral("/agent2/recent-calls.json"), R"({"calls":[]})");
        ASSERT_EQ(::chmod(QFile::encodeName(agents).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(agents + QStringLiteral("/agent2")).constData(), 0755), 0);
        ASSERT_EQ(ModeOf(agents + QStringLiteral("/agent2/recent-calls.json")), 0644);
        RecentCallsStore older;
        older.OpenFor(QStringLiteral("agent2"));
        EXPECT_EQ(ModeOf(agents), 0700);
        EXPECT_EQ(ModeOf(agents + QStringLiteral("/agent2")), 0700);
        EXPECT_EQ(ModeOf(older.path()), 0600);
    }
    // The state folder q5 made for it as well.
    EXPECT_EQ(ModeOf(State()), 0700);
}

// Packaged, every file q5 and the control write in the agent's XDG folders is 0600 and every
// folder they make 0700; a portable folder's own files keep the umask's modes.
TEST_F(AgentFilesTest, FilesWrittenInTheAgentsXdgFoldersAreTheAgentsAlone) {
    folder.WriteFile("pbxtype.ini", "[system]\r\npbxtype=2\r\n");
    auto writeEverything = [] {
        ASSERT_TRUE(q5::WriteConfigIni({"127.0.0.1", "9000", "8001", "agent1", "127.0.0.1", "80", "http"}));
        ASSERT_TRUE(q5::WriteLockIni(10));
        ASSERT_TRUE(q5::base::WritePbxType(q5::base::SettingsFileToWrite("pbxtype.ini"), 3));
        q5::base::WriteControlLog(nullptr, 8, "a line with a number 13800001111");
        q5::base::WriteLinkLogLine(8, "test", "a line with a number 13800001111");
    };
    struct Case {
        bool packaged;
        int file;
        int folder;
    };
    for (const Case c : {Case{false, 0644, 0755}, Case{true, 0600, 0700}}) {
        SCOPED_TRACE(c.packaged ? "packaged" : "portable");
        if (c.packaged) {
            Package();
            fs::create_directories(folder.path() / "etc/q5");
            std::ofstream(folder.path() / "etc/q5/pbxtype.ini") << "[system]\r\npbxtype=2\r\n";
            fs::permissions(folder.path() / "etc/q5/pbxtype.ini", fs::perms(0644));
        }
        const QString settings = QString::fromStdString(q5::base::AgentSettingsFolder());
        const QString logs = QString::fromStdString(q5::base::LogFolder());
        // The agent switches the logs on by making their folders.
        ASSERT_TRUE(QDir().mkpath(logs + QStringLiteral("Log2")) &&
                    QDir().mkpath(logs + QStringLiteral("Log3")));
        ASSERT_NO_FATAL_FAILURE(writeEverything());
        for (const char* name : {"config.ini", "lock.ini", "pbxtype.ini"}) {
            EXPECT_EQ(ModeOf(settings + QLatin1String(name)), c.file) << name;
        }
        for (const char* logFolder : {"Log2", "Log3"}) {
            const QFileInfoList files = QDir(logs + QLatin1String(logFolder)).entryInfoList(QDir::Files);
            ASSERT_EQ(files.size(), 1) << logFolder;
            EXPECT_EQ(ModeOf(files.front().filePath()), c.file) << logFolder;
        }
        if (c.packaged) {
            EXPECT_EQ(ModeOf(Config()), c.folder);
            EXPECT_EQ(ModeOf(Program("home/config")), c.folder) << "a missing XDG folder is made private too";
        }
    }
}

// A damaged list keeps what can be read, the damaged file beside it once, and says so.
TEST_F(AgentFilesTest, ADamagedListKeepsWhatReadsAndTheDamagedFileOnce) {
    RecentCallsStore store;
    store.OpenFor(QStringLiteral("agent1"));
    for (int i = 0; i < 5; ++i) {
        store.calls().Dialled(QString::number(13800001110LL + i), T0.addSecs(i * 60));
        store.calls().Ended(T0.addSecs(i * 60 + 30));
    }
    store.Save();
    const QString path = store.path();
    const QByteArray whole = Read(path);
    const QByteArray cut = whole.chopped(12);
    Write(path, cut);

    q5::test::LogCapture log;
    RecentCallsStore damaged;
    damaged.OpenFor(QStringLiteral("agent1"));
    EXPECT_EQ(damaged.calls().calls(), store.calls().calls().mid(0, 4));
    EXPECT_EQ(Read(path + QStringLiteral(".damaged")), cut);
    EXPECT_EQ(ModeOf(path + QStringLiteral(".damaged")), 0600);
    EXPECT_TRUE(log.Contains(QStringLiteral("%1 is damaged: 4 entries read").arg(path)))
        << log.Lines().join('\n').toStdString();

    // The next call writes what was read and the new call; a second damage keeps the first copy.
    damaged.calls().Dialled(QStringLiteral("8001"), T0.addSecs(600));
    damaged.calls().Ended(T0.addSecs(610));
    damaged.Save();
    const auto saved = q5::workspace::RecentCalls::FromJson(Read(path));
    EXPECT_FALSE(saved.damaged);
    EXPECT_EQ(saved.calls.size(), 5);
    Write(path, "garbage");
    RecentCallsStore second;
    second.OpenFor(QStringLiteral("agent1"));
    EXPECT_TRUE(second.calls().calls().isEmpty());
    EXPECT_EQ(Read(path + QStringLiteral(".damaged")), cut);
    EXPECT_TRUE(log.Contains(QStringLiteral("an earlier damaged copy stays in ") + path +
                             QStringLiteral(".damaged")));

    // Clearing the list takes the damaged copy with it: it holds numbers too.
    second.Clear();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".damaged")));
}

// A number of 10 MB is stepped over: the entries around it stay, the file is kept aside.
TEST_F(AgentFilesTest, ATenMegabyteNumberIsLeftOutAndTheEntriesAroundItKept) {
    auto entry = [](const QByteArray& number) {
        return R"({"time":"2026-12-22T12:00:00","direction":"in","number":")" + number +
               R"(","seconds":1,"answered":true})";
    };
    const QByteArray text = "{\"calls\":[" + entry("8001") + "," + entry(QByteArray(10 * 1024 * 1024, '1')) +
                            "," + entry("8002") + "]}";
    const QString path = q5::AgentFile(QStringLiteral("agent1"), QStringLiteral("recent-calls.json"));
    Write(path, text);
    RecentCallsStore store;
    store.OpenFor(QStringLiteral("agent1"));
    ASSERT_EQ(store.calls().calls().size(), 2);
    EXPECT_EQ(store.calls().calls().back().number, QStringLiteral("8002"));
    EXPECT_EQ(QFileInfo(path + QStringLiteral(".damaged")).size(), text.size());
}

}  // namespace
