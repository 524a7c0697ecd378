/*
 * Tests finding, ending and starting client programs against real Linux processes. The fixture
 * fills a temporary folder with copies of sleep, launches them as children, and uses waitpid to
 * learn which signal ended each one. Some tests call the process functions directly, others run
 * the built updater on the same folder. Children still listed at teardown are killed and reaped,
 * so a test may leave its processes running.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

#include "UpdaterTestSupport.h"
#include "updater/ClientProcesses.h"
#include "updater/ClientStarter.h"

namespace upgrade::test {
namespace {

// Serves as both user and group id in launch().
constexpr uid_t kNobody = 65534;

// By default a child runs as the current user and reacts normally to SIGTERM.
struct Launch {
    uid_t user = ::getuid();
    bool ignoreTerm = false;
};

// A program folder holding copies of /bin/sleep: "q5" is the client, "other" is not.
class UpdaterProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Readable by everyone so that a process of another user can run the copies.
        ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
        // Real copies, because /proc/<pid>/exe resolves symbolic links: linked names would all
        // show the sleep program itself.
        for (const char* name : {"q5", "other"}) {
            ASSERT_TRUE(QFile::copy("/bin/sleep", path(name)));
            ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), 0755), 0);
        }
    }
    void TearDown() override {
        // SIGKILL also ends the children that ignore SIGTERM, and waitpid clears away the zombies.
        for (pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    QString path(const char* name) const { return dir_.filePath(name); }

    // fork/exec: only async-signal-safe calls between the two.
    pid_t launch(const QString& program, Launch how = {}) {
        // Encoded before the fork, since allocating memory in the child would break the rule
        // above.
        const QByteArray file = QFile::encodeName(program);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // An ignored signal stays ignored across execv, so sleep inherits this without knowing
            // about it.
            if (how.ignoreTerm)
                ::signal(SIGTERM, SIG_IGN);
            // The group has to change first: once the user id is dropped, the process no longer
            // has the right to change its group.
            if (how.user != ::getuid() && (::setgid(how.user) != 0 || ::setuid(how.user) != 0))
                ::_exit(126);
            char* const argv[] = {const_cast<char*>(file.constData()), const_cast<char*>("300"), nullptr};
            ::execv(file.constData(), argv);
            ::_exit(127);
        }
        // Listed before the wait, so teardown cleans up even when the program fails to start.
        children_.push_back(pid);
        // Until exec has happened the child still runs the test program.
        EXPECT_TRUE(runUntil([&] {
            // The kernel reports the resolved path, so the expected one is made canonical too, in
            // case the temporary folder lies behind a symbolic link.
            return QFile::symLinkTarget(QString("/proc/%1/exe").arg(pid)) ==
                   QFileInfo(program).canonicalFilePath();
        }));
        return pid;
    }

    // How a child ended: the signal that ended it, 0 while it runs, -1 for a normal exit.
    int endOf(pid_t pid, bool wait) {
        int status = 0;
        // With wait set this blocks until the child ends. A client that was not signalled sleeps
        // out its 300 seconds and yields -1, so the test fails rather than hangs.
        const pid_t done = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
        if (done == 0)
            return 0;
        // Once reaped, the pid can be reused by the system; dropping it keeps teardown from
        // signalling a stranger.
        std::erase(children_, pid);
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }

    // Asks waitpid rather than kill(pid, 0), which would also succeed for a zombie.
    bool alive(pid_t pid) { return endOf(pid, false) == 0; }

    // The updater program of this build, with this test's folder as its program folder.
    void startUpgrade(QProcess& upgrade) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the updater at the test folder, so it looks for clients there and not beside its
        // own executable.
        environment.insert("Q5_PROGRAM_DIR", dir_.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        upgrade.setProcessEnvironment(environment);
        upgrade.start(UPGRADE_PROGRAM, {});
    }

    QTemporaryDir dir_;
    std::vector<pid_t> children_;
};

TEST_F(UpdaterProcesses, FindsOnlyTheClientsOfThisFolderAndUser) {
    const pid_t client = launch(path("q5"));
    const pid_t other = launch(path("other"));
    std::vector<pid_t> found = findClientProcesses(path("q5"));
    EXPECT_NE(std::find(found.begin(), found.end(), client), found.end());
    EXPECT_EQ(std::find(found.begin(), found.end(), other), found.end());
    EXPECT_EQ(std::find(found.begin(), found.end(), ::getpid()), found.end());

    // A client whose program file an earlier update replaced is still this folder's client.
    ASSERT_TRUE(QFile::copy("/bin/sleep", path("q5.new")));
    // The rename gives the name to a new file while the running client keeps the old one. Linux
    // then shows its exe link with " (deleted)" appended, and the search must still match it.
    ASSERT_EQ(
        ::rename(QFile::encodeName(path("q5.new")).constData(), QFile::encodeName(path("q5")).constData()),
        0);
    found = findClientProcesses(path("q5"));
    EXPECT_NE(std::find(found.begin(), found.end(), client), found.end());
}

TEST_F(UpdaterProcesses, EndsTheClientsAndNothingElse) {
    const pid_t client = launch(path("q5"));
    const pid_t second = launch(path("q5"));
    const pid_t other = launch(path("other"));
    ProcClientEnder(std::chrono::seconds(5)).endClients(path("q5"));
    // SIGTERM as the cause shows the clients went at the first request, within the five seconds
    // allowed.
    EXPECT_EQ(endOf(client, true), SIGTERM);
    EXPECT_EQ(endOf(second, true), SIGTERM);
    EXPECT_TRUE(alive(other));
}

TEST_F(UpdaterProcesses, KillsAClientThatIgnoresTheRequestToEnd) {
    const pid_t client = launch(path("q5"), {.ignoreTerm = true});
    // The short grace period keeps the test quick: SIGTERM has no effect, and after 100 ms SIGKILL
    // must follow.
    ProcClientEnder(std::chrono::milliseconds(100)).endClients(path("q5"));
    EXPECT_EQ(endOf(client, true), SIGKILL);
}

TEST_F(UpdaterProcesses, LeavesTheClientsOfOtherUsers) {
    if (::getuid() != 0)
        GTEST_SKIP() << "starting a process as another user needs root";
    const pid_t stranger = launch(path("q5"), {.user = kNobody});
    const pid_t ours = launch(path("q5"));
    // Both processes run the same file, so the owner is what tells them apart; comparing the whole
    // list also rules out extra finds.
    EXPECT_EQ(findClientProcesses(path("q5")), std::vector<pid_t>{ours});
    ProcClientEnder(std::chrono::seconds(5)).endClients(path("q5"));
    EXPECT_EQ(endOf(ours, true), SIGTERM);
    EXPECT_TRUE(alive(stranger));
}

TEST_F(UpdaterProcesses, TheUpdaterProgramEndsTheClientsOfItsFolderWhenItStarts) {
    const pid_t client = launch(path("q5"));
    const pid_t other = launch(path("other"));
    QProcess upgrade;
    startUpgrade(upgrade);
    ASSERT_TRUE(upgrade.waitForStarted());
    // No button has been pressed: starting the updater is enough to end the client.
    EXPECT_EQ(endOf(client, true), SIGTERM);
    EXPECT_TRUE(alive(other));
    // Still running, with its window open for the agent.
    EXPECT_FALSE(upgrade.waitForFinished(200));
    upgrade.terminate();
    EXPECT_TRUE(upgrade.waitForFinished());
}

TEST_F(UpdaterProcesses, InAPackagedInstallTheUpdaterLeavesTheClientsAndTheProgramsAlone) {
    // The marker must be in place before the updater starts, as this run is expected to refuse and
    // exit by itself.
    writeFile(path("packaged-layout"), "/etc/q5\n");
    // Kept to prove afterwards that the program file was not touched.
    const QByteArray program = readFile(path("q5"));
    const pid_t client = launch(path("q5"));
    QProcess upgrade;
    startUpgrade(upgrade);
    ASSERT_TRUE(upgrade.waitForFinished(30000));
    EXPECT_EQ(upgrade.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(upgrade.readAllStandardError()).contains("系统管理员以软件包安装"));
    EXPECT_TRUE(alive(client));
    EXPECT_EQ(readFile(path("q5")), program);
}

TEST(UpdaterStarter, StartsTheProgramFileInItsFolderWithoutArguments) {
    QTemporaryDir dir;
    const QString program = dir.filePath("q5");
    const QString marker = dir.filePath("started");
    // The script writes to a temporary name and then renames it, so the marker is complete as soon
    // as it exists. It records the argument count and the working folder, for example "0 /tmp/x".
    writeFile(program,
              QString("#!/bin/sh\necho \"$# $(pwd)\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(marker).toUtf8());
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
    ASSERT_TRUE(DetachedClientStarter().start(program));
    ASSERT_TRUE(runUntil([&] { return QFile::exists(marker); }));
    EXPECT_EQ(readFile(marker), "0 " + QFileInfo(dir.path()).canonicalFilePath().toUtf8() + "\n");

    // A program that is not there must be reported as false to the caller.
    EXPECT_FALSE(DetachedClientStarter().start(dir.filePath("missing")));
}

}  // namespace
}  // namespace upgrade::test
