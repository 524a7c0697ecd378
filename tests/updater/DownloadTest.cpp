/*
 * Presses the buttons of the updater's window against a real file server on loopback and checks
 * three things: what the agent is told, what is left in the program folder, and which program is
 * started afterwards. A test first sets the server's answers and the settings files, then calls
 * open(), which builds a Form1 with a recording ender and starter in place of real processes. A
 * click on cmdGET begins the download, and the event loop runs until the message box watcher has
 * noted a box. Two fixtures share this pattern: one over plain HTTP, and one over HTTPS with
 * certificates made on the spot. Message boxes add up over a whole test, so loops count from the
 * number seen before their own click.
 */
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

#include "FileServer.h"
#include "UpdaterTestSupport.h"
#include "updater/Form1.h"
#include "updater/StagedProgram.h"

namespace upgrade::test {
namespace {

const QString kNotFound = "没有找到最新的升级文件";
const QString kDone = "自动升级完成!";
const std::string kPath = "/upgrade/q5";
const std::string kChecksumPath = "/upgrade/q5.sha256";

// One download against the fixture's server: how it answers, and what the agent is told.
struct DownloadCase {
    const char* name;
    Served program;
    std::optional<Served> checksum;  // none: 404
    // When true, the case writes RequireChecksum=true to q5.ini before the window opens.
    bool requireChecksum;
    // Compared as the start of the text where the updater adds details, and as the whole text in
    // the redirect test.
    QString message;
};

// Gives the digest as 64 lower-case hex characters, without the file name or line end that a
// published digest may carry.
QByteArray sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A program folder with an old client and its config.ini pointing at a real file server.
class UpdaterDownload : public ::testing::Test {
  protected:
    // The server is a member, so its port is already known here and can go into config.ini. The
    // folder name ends in a slash because file names are appended to it directly.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + "/";
        writeFile(folder_ + "q5", oldProgram_);
        writeFile(folder_ + "config.ini", configIni("127.0.0.1", QString::number(server_.port())));
    }

    // The window has its address as soon as this returns, so config.ini and q5.ini must be written
    // before the call. A further call builds the new window first and then destroys the previous
    // one, which leaves references from earlier calls dangling.
    Form1& open() {
        Form1Setup setup;
        setup.programFolder = folder_;
        setup.ender = &ender_;
        setup.starter = &starter_;
        // A short interval keeps the label close behind the counters, so a test that samples it
        // sees the final value.
        setup.labelInterval = std::chrono::milliseconds(1);
        form_ = std::make_unique<Form1>(setup);
        form_->show();
        return *form_;
    }

    // Presses the start button and waits for the download to come to rest.
    void download(Form1& form) {
        // Fits only the first download of a test: the wait is satisfied by any box already shown.
        // A failed ASSERT in here leaves this helper, not the test that called it.
        QTest::mouseClick(form.cmdGET, Qt::LeftButton);
        ASSERT_TRUE(form.programUpdate().running());
        ASSERT_TRUE(
            runUntil([&] { return !form.programUpdate().running() && !messages_.shown().isEmpty(); }));
    }

    // The count is the total since the fixture was built, not since the last click. Loops
    // therefore pass the earlier size plus one.
    bool waitForMessage(qsizetype count = 1) {
        return runUntil([&] { return messages_.shown().size() >= count; });
    }

    QByteArray program() const { return readFile(folder_ + "q5"); }

    // Only the program, its backup, config.ini and q5.ini: no staged file left behind.
    QStringList folderFiles() const {
        // Staged files begin with a dot, so without the Hidden filter a leftover would go unseen.
        // Sorting by name lets the tests compare whole lists.
        return QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Expects a window that is still open after a failed download. The folder must hold nothing
    // but config.ini and q5, so a test that wrote q5.ini removes it before calling. The start must
    // come from closing the window: the recorder has to be empty before close() and hold one entry
    // after it.
    void expectOldProgramRestartedOnClose(Form1& form) {
        EXPECT_EQ(program(), oldProgram_);
        EXPECT_EQ(folderFiles(), QStringList({"config.ini", "q5"}));
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(starter_.starts.isEmpty());
        form.close();
        ASSERT_EQ(starter_.starts.size(), 1);
        EXPECT_EQ(starter_.starts[0].programFile, folder_ + "q5");
        EXPECT_EQ(starter_.starts[0].content, oldProgram_);
    }

    QTemporaryDir dir_;
    QString folder_;
    FileServer server_;
    RecordingEnder ender_;
    RecordingStarter starter_;
    MessageBoxWatcher messages_;
    // Declared after the server and the recorders, so it is destroyed before them and the pointers
    // given in the setup stay valid for the window's whole life.
    std::unique_ptr<Form1> form_;
    // Its fill letter differs from the 'n' of the new programs, so comparing contents tells which
    // of the two is in place.
    const QByteArray oldProgram_ = nativeProgram(5000, 'o');
};

TEST_F(UpdaterDownload, OpeningEndsTheClientsAndClosingBeforeTheStartStartsNothing) {
    Form1& form = open();
    // The client is named by its full path, and it is ended on opening, before the agent has
    // pressed anything.
    EXPECT_EQ(ender_.ended, QStringList{folder_ + "q5"});
    EXPECT_EQ(form.exeName, "q5");
    EXPECT_EQ(form.downUrl, QString("http://127.0.0.1:%1/upgrade/q5").arg(server_.port()));
    EXPECT_EQ(form.windowTitle(), " Q5自动升级程序");
    EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.Label1->text(), "0K/0K");
    form.close();
    EXPECT_TRUE(starter_.starts.isEmpty());
    // Opening the window only works out the address. The program is not requested until the button
    // is pressed.
    EXPECT_EQ(server_.requests(kPath), 0);
}

TEST_F(UpdaterDownload, TwoBlocksOf1024BytesAreWrittenAndTheLabelNeverPassesTheTotal) {
    // The first 700 bytes arrive alone: they are not a block yet.
    const QByteArray newProgram = nativeProgram(2048, 'n');
    // With 2048 bytes in blocks of 1024, the pause at 700 falls inside the first block. Nothing
    // may be reported as written until the release brings the rest, after which two full blocks
    // follow.
    server_.serve(kPath, {.body = newProgram, .holdAfter = 700});
    Form1& form = open();
    QList<qint32> blocks;
    QObject::connect(&form.programUpdate(), &ProgramUpdate::blockWritten,
                     [&](qint32, qint32 size) { blocks.append(size); });
    QStringList labels;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { labels.append(form.Label1->text()); });
    // A zero interval fires whenever the event loop has nothing else waiting, so the label is
    // sampled many times between the steps of the download.
    sampler.start(0);

    QTest::mouseClick(form.cmdGET, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return server_.holding(); }));
    // The server holding back says only that it has sent its 700 bytes. The wait gives the client
    // time to receive them, so an empty list means something.
    QTest::qWait(50);
    EXPECT_TRUE(blocks.isEmpty());
    server_.release();
    ASSERT_TRUE(waitForMessage());

    EXPECT_EQ(blocks, QList<qint32>({1024, 1024}));
    EXPECT_EQ(form.doneBytes, 2048);
    EXPECT_EQ(form.totalBytes, 2048);
    EXPECT_EQ(form.ProgressBar1->maximum(), 2048);
    EXPECT_EQ(form.ProgressBar1->value(), 2048);
    EXPECT_EQ(labels.last(), "2K/2K");
    // The label counts in units of 1024 bytes, so 2048 reads as 2K. The total is 0K until the
    // length is known, and from then on the first number may not exceed the second.
    for (const QString& label : labels)
        EXPECT_TRUE(QStringList({"0K/0K", "0K/2K", "1K/2K", "2K/2K"}).contains(label)) << label.toStdString();

    ASSERT_EQ(messages_.shown().size(), 1);
    EXPECT_EQ(messages_.shown()[0].icon, QMessageBox::Information);
    EXPECT_EQ(messages_.shown()[0].title, "恭喜");
    EXPECT_EQ(messages_.shown()[0].text, "自动升级完成!");
    // On success the window goes away and the new program is started by the updater itself,
    // without the test closing anything.
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(starter_.starts.size(), 1);
    EXPECT_EQ(starter_.starts[0].programFile, folder_ + "q5");
    EXPECT_EQ(starter_.starts[0].content, newProgram);
}

TEST_F(UpdaterDownload, AShorterProgramReplacesTheOldOneWholeAndTheOldIsKeptAsBackup) {
    // The old program has 5000 bytes. Writing 1500 over it in place would leave 3500 old bytes at
    // the end, which the comparison of the whole file would show.
    const QByteArray newProgram = nativeProgram(1500, 'n');
    server_.serve(kPath, {newProgram});
    download(open());
    EXPECT_EQ(program(), newProgram);
    EXPECT_EQ(readFile(StagedProgram::backupFile(folder_ + "q5")), oldProgram_);
    // A download carries no file mode, so the updater has to make the new file executable itself.
    EXPECT_TRUE(QFileInfo(folder_ + "q5").isExecutable());
    EXPECT_EQ(folderFiles(), QStringList({"config.ini", "q5", "q5.bak"}));
}

TEST_F(UpdaterDownload, ContentLengthOfFewerThanFourCharactersIsNotAProgram) {
    struct Case {
        const char* name;
        Served answer;
        bool accepted;
    };
    // The limit is on the digits of the length: 999 has three and is refused, 1000 has four and is
    // accepted. A chunked answer has no length at all, and the error page has four digits but the
    // wrong status. 3'000'000'000 lies above 2147483647, the largest value of the signed 32-bit
    // numbers in which progress is counted.
    const Case cases[] = {
        {"999 bytes", {nativeProgram(999, 'n')}, false},
        {"1000 bytes", {nativeProgram(1000, 'n')}, true},
        {"no Content-Length", {.body = nativeProgram(4000, 'n'), .chunked = true}, false},
        {"error page", {.body = QByteArray(2000, 'e'), .status = 500}, false},
        {"beyond a 32-bit length",
         {.body = nativeProgram(2000, 'n'), .declaredLength = 3'000'000'000},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The accepted case leaves the new program and a backup behind. Both are put right here so
        // that the following cases start from the same folder.
        writeFile(folder_ + "q5", oldProgram_);
        QFile::remove(StagedProgram::backupFile(folder_ + "q5"));
        server_.serve(kPath, c.answer);
        starter_.starts.clear();
        const qsizetype before = messages_.shown().size();
        Form1& form = open();
        QTest::mouseClick(form.cmdGET, Qt::LeftButton);
        ASSERT_TRUE(waitForMessage(before + 1));
        const MessageBoxWatcher::Shown& shown = messages_.shown().last();
        if (c.accepted) {
            EXPECT_EQ(shown.text, "自动升级完成!");
            EXPECT_EQ(program(), c.answer.body);
            EXPECT_EQ(starter_.starts.size(), 1);
        } else {
            EXPECT_EQ(shown.icon, QMessageBox::Warning);
            EXPECT_EQ(shown.title, "upgrade");
            EXPECT_EQ(shown.text, kNotFound);
            // An answer refused from its headers never counts as a begun upgrade, so closing the
            // window starts nothing. A download that was accepted and failed later sets isRestart
            // and does bring the client back.
            EXPECT_FALSE(form.isRestart);
            EXPECT_EQ(program(), oldProgram_);
            EXPECT_EQ(folderFiles(), QStringList({"config.ini", "q5"}));
            form.close();
            EXPECT_TRUE(starter_.starts.isEmpty());
        }
    }
}

TEST_F(UpdaterDownload, ASecondPressDuringTheDownloadDoesNothing) {
    const QByteArray newProgram = nativeProgram(8192, 'n');
    server_.serve(kPath, {.body = newProgram, .holdAfter = 4096});
    Form1& form = open();
    QTest::mouseClick(form.cmdGET, Qt::LeftButton);
    // Four blocks of 1024 are in and the server is holding, so the next presses are sure to fall
    // in the middle of the transfer.
    ASSERT_TRUE(runUntil([&] { return server_.holding() && form.doneBytes == 4096; }));
    QTest::mouseClick(form.cmdGET, Qt::LeftButton);
    // The space key presses a button as the mouse does, so both ways are tried.
    QTest::keyClick(form.cmdGET, Qt::Key_Space);
    server_.release();
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(messages_.shown()[0].text, "自动升级完成!");
    EXPECT_EQ(server_.requests(kPath), 1);
    EXPECT_EQ(program(), newProgram);
}

TEST_F(UpdaterDownload, APublishedChecksumThatMatchesLetsTheProgramIn) {
    const QByteArray newProgram = nativeProgram(3000, 'n');
    server_.serve(kPath, {newProgram});
    // Upper-case digits followed by two spaces and a file name must still be recognised. As the
    // checksum is required here, a digest that was not understood would refuse the program instead
    // of passing unnoticed.
    server_.serve(kChecksumPath, {sha256Hex(newProgram).toUpper() + "  q5\n"});
    writeFile(folder_ + "q5.ini", "[upgrade]\nRequireChecksum=true\n");
    download(open());
    EXPECT_EQ(messages_.shown()[0].text, "自动升级完成!");
    EXPECT_EQ(program(), newProgram);
    EXPECT_EQ(server_.requests(kChecksumPath), 1);
}

// Every refused download leaves the old program byte for byte, says why, and starts the old
// program when the window closes.
TEST_F(UpdaterDownload, ARefusedDownloadKeepsTheOldProgram) {
    const QByteArray newProgram = nativeProgram(4096, 'n');
    // Each case passes the length check and fails later. The truncated one sends 2500 of 4096
    // declared bytes; the second has a fitting length but only '#' in it. The old program's digest
    // is well formed and belongs to other bytes. The last two differ in whether the server has no
    // checksum file at all or answers with something that is no digest.
    const DownloadCase cases[] = {
        {"truncated body",
         {.body = newProgram.left(2500), .declaredLength = 4096},
         {},
         false,
         "升级文件下载不完整"},
        {"not a program", {QByteArray(4096, '#')}, {}, false, "升级文件不是本机可运行的程序"},
        {"wrong checksum", {newProgram}, Served{sha256Hex(oldProgram_)}, false, "升级文件校验值不符"},
        {"checksum required but missing", {newProgram}, {}, true, "服务器没有提供升级文件的校验值"},
        {"checksum required but the answer is no digest",
         {newProgram},
         Served{"<html>busy</html>"},
         true,
         "无法取得升级文件的校验值"},
    };
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        server_.serve(kPath, c.program);
        // A case without a checksum sets an explicit 404, which also replaces the digest that the
        // case before it served.
        server_.serve(kChecksumPath, c.checksum.value_or(Served{.body = "", .status = 404}));
        writeFile(folder_ + "q5.ini", c.requireChecksum ? "[upgrade]\nRequireChecksum=true\n" : "");
        starter_.starts.clear();
        const qsizetype before = messages_.shown().size();
        Form1& form = open();
        QTest::mouseClick(form.cmdGET, Qt::LeftButton);
        ASSERT_TRUE(waitForMessage(before + 1));
        EXPECT_EQ(messages_.shown().last().icon, QMessageBox::Warning);
        EXPECT_EQ(messages_.shown().last().title, "upgrade");
        EXPECT_TRUE(messages_.shown().last().text.startsWith(c.message))
            << messages_.shown().last().text.toStdString();
        EXPECT_TRUE(form.isRestart);
        // Removed because the helper below compares the complete list of files, in which q5.ini
        // has no place.
        QFile::remove(folder_ + "q5.ini");
        expectOldProgramRestartedOnClose(form);
    }
}

// Many web servers answer every unknown path with a page of their own, and a digest answer may
// never end. Only the first line of the answer is read, within the transfer time-out; an answer
// that is no digest counts as none published.
TEST_F(UpdaterDownload, AChecksumAnswerThatIsNoDigestCountsAsNonePublished) {
    const QByteArray newProgram = nativeProgram(4096, 'n');
    const Served page{"<!DOCTYPE html>\n<html><body>Welcome</body></html>\n"};
    // The letter 'a' is a valid hex digit, so the characters alone do not give this answer away.
    // Only a limit on the length of the line ends the reading.
    const Served endlessDigits{.body = QByteArray(64 * 1024, 'a'), .endless = true};
    // One character every 50 ms makes about 20 in the time-out of 1000 ms set below, well short of
    // the 64 a digest needs. The time-out decides this case, not the length.
    const Served trickle{.body = "a", .endless = true, .pause = std::chrono::milliseconds(50)};
    struct Case {
        const char* name;
        Served answer;
        bool unknownPath;  // the server's answer to every path it does not know
        bool requireChecksum;
        QString message;
        const char* logged;
    };
    // An answer known to be no digest lets the program in unless a checksum is required. The
    // trickling answer is refused even though none is required, because the updater ran out of
    // time without learning whether a digest is published.
    const Case cases[] = {
        {"page for any unknown path", page, true, false, "自动升级完成!", "no checksum published"},
        {"page for any unknown path, checksum required", page, true, true, "无法取得升级文件的校验值",
         "ChecksumUnavailable"},
        {"endless line", endlessDigits, false, false, "自动升级完成!", "no checksum published"},
        {"endless line, checksum required", endlessDigits, false, true, "无法取得升级文件的校验值",
         "ChecksumUnavailable"},
        {"answer that trickles for ever", trickle, false, false, "无法取得升级文件的校验值",
         "ChecksumUnavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder_ + "q5", oldProgram_);
        QFile::remove(StagedProgram::backupFile(folder_ + "q5"));
        // A server for each case starts its request and byte counters at zero and keeps no answer
        // for unknown paths from the case before. Its port is new, so config.ini is written again.
        FileServer server;
        writeFile(folder_ + "config.ini", configIni("127.0.0.1", QString::number(server.port())));
        server.serve(kPath, {newProgram});
        if (c.unknownPath)
            server.serveUnknown(c.answer);
        else
            server.serve(kChecksumPath, c.answer);
        writeFile(folder_ + "q5.ini", QByteArray("[upgrade]\nTransferTimeoutMs=1000\n") +
                                          (c.requireChecksum ? "RequireChecksum=true\n" : ""));
        const qsizetype before = messages_.shown().size();
        LogCapture log;
        Form1& form = open();
        QTest::mouseClick(form.cmdGET, Qt::LeftButton);
        ASSERT_TRUE(waitForMessage(before + 1));
        EXPECT_TRUE(messages_.shown().last().text.startsWith(c.message))
            << messages_.shown().last().text.toStdString();
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_EQ(program(), c.message == "自动升级完成!" ? newProgram : oldProgram_);
        // Far less than an unbounded reader takes in the time: loopback moves gigabytes a second.
        EXPECT_LT(server.bytesSent(kChecksumPath), 64u * 1024 * 1024);
        EXPECT_EQ(server.requests(kChecksumPath), 1);
        // The window belongs to the fixture and the server to this iteration, so the window is
        // destroyed first rather than outliving the server it talks to.
        form_.reset();
    }
}

// Redirects within the configured server are followed; a download or digest sent to another host
// or port is never fetched from there.
TEST_F(UpdaterDownload, OnlyTheConfiguredServerDeliversTheProgram) {
    const QByteArray newProgram = nativeProgram(4096, 'n');
    const QByteArray foreignProgram = nativeProgram(4096, 'f');
    // Same host but another port, which is enough to count as another server. It offers a valid
    // program with the matching digest, so following the redirect would succeed and be noticed.
    FileServer elsewhere;
    const std::string foreign = "http://127.0.0.1:" + std::to_string(elsewhere.port());
    elsewhere.serve(kPath, {foreignProgram});
    elsewhere.serve(kChecksumPath, {sha256Hex(foreignProgram)});
    const QString refused = "服务器把升级文件转到了其他服务器，已拒绝下载。";
    // A redirected program is refused outright. A redirected digest counts as none published, and
    // since none is required here, the program from the configured server still goes in.
    const DownloadCase cases[] = {
        {"redirect within the server", {.status = 302, .location = "/store/q5"}, {}, false, kDone},
        {"redirect to another port", {.status = 302, .location = foreign + kPath}, {}, false, refused},
        {"permanent redirect to another port",
         {.status = 301, .location = foreign + kPath},
         {},
         false,
         refused},
        {"digest redirected to another port",
         {newProgram},
         Served{.status = 302, .location = foreign + kChecksumPath},
         false,
         kDone},
    };
    // The target of the redirect within the server. It stays in place for all cases because they
    // change only the two upgrade paths.
    server_.serve("/store/q5", {newProgram});
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder_ + "q5", oldProgram_);
        QFile::remove(StagedProgram::backupFile(folder_ + "q5"));
        server_.serve(kPath, c.program);
        server_.serve(kChecksumPath, c.checksum.value_or(Served{.body = "", .status = 404}));
        starter_.starts.clear();
        const qsizetype before = messages_.shown().size();
        LogCapture log;
        Form1& form = open();
        QTest::mouseClick(form.cmdGET, Qt::LeftButton);
        ASSERT_TRUE(waitForMessage(before + 1));
        EXPECT_EQ(messages_.shown().last().text, c.message);
        EXPECT_EQ(program(), c.message == kDone ? newProgram : oldProgram_);
        if (c.message != kDone) {
            EXPECT_TRUE(log.Contains(QString::fromStdString("redirect to " + foreign)));
            EXPECT_FALSE(form.isRestart);
            form.close();
            EXPECT_TRUE(starter_.starts.isEmpty());
        }
        // These counters run over all cases, so a single request to the other server in any of
        // them fails this check.
        EXPECT_EQ(elsewhere.requests(kPath) + elsewhere.requests(kChecksumPath), 0);
    }
}

TEST_F(UpdaterDownload, StagedFilesOfAKilledUpdaterAreRemovedAtStart) {
    // The pattern of a staged file is a dot, the program's name, ".new-" and six characters. The
    // names kept below each break it in one place: a longer ending, another program, or no leading
    // dot.
    writeFile(folder_ + ".q5.new-Ab12Cd", nativeProgram(1 << 20, 'k'));
    // Not staged files of this program, or one that another updater is writing right now.
    const QStringList kept = {".q5.new-notes.txt", ".other.new-Ab12Cd", "q5.new-Ab12Cd"};
    for (const QString& name : kept)
        writeFile(folder_ + name, "keep");
    // Another updater in the middle of putting its file in place holds it locked.
    writeFile(folder_ + ".q5.new-Held00", "installing");
    // A flock lock belongs to the open file, not to the process. A lock held through this
    // descriptor therefore stops the updater's own attempt even though both run in the same
    // process.
    const int held = ::open(QFile::encodeName(folder_ + ".q5.new-Held00").constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const QStringList before = folderFiles();
    // The seven are config.ini, q5, the stale staged file, the three names to keep and the locked
    // one.
    ASSERT_EQ(before.size(), 7);

    LogCapture log;
    open();
    QStringList expected = before;
    expected.removeOne(".q5.new-Ab12Cd");
    EXPECT_EQ(folderFiles(), expected);
    EXPECT_TRUE(log.Contains(folder_ + ".q5.new-Ab12Cd"));
    ::close(held);
}

// Qt reports a second error for a reply that is aborted after it has reported its first.
TEST_F(UpdaterDownload, EveryAnswerEndsItsReplyOnce) {
    const QByteArray newProgram = nativeProgram(4096, 'n');
    struct Case {
        const char* name;
        Served program;
        Served checksum;
    };
    // In the first two cases the reply for the program fails, in the last two the reply for the
    // digest, so both kinds of request go through their error path.
    const Case cases[] = {
        {"program not found", {.body = "not here", .status = 404}, {.body = "", .status = 404}},
        {"server error", {.body = QByteArray(2000, 'e'), .status = 500}, {.body = "", .status = 404}},
        {"digest not found", {newProgram}, {.body = "", .status = 404}},
        {"digest server error", {newProgram}, {.body = "", .status = 503}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.serve(kPath, c.program);
        server_.serve(kChecksumPath, c.checksum);
        const qsizetype before = messages_.shown().size();
        LogCapture log;
        Form1& form = open();
        QTest::mouseClick(form.cmdGET, Qt::LeftButton);
        ASSERT_TRUE(waitForMessage(before + 1));
        // The window is destroyed while the log is still captured, and the short wait lets events
        // that are still queued arrive before the log is searched.
        form_.reset();
        QTest::qWait(20);
        EXPECT_FALSE(log.Contains("must only be called once"));
    }
}

TEST_F(UpdaterDownload, AServerGoneMidTransferKeepsTheOldProgram) {
    server_.serve(kPath, {.body = nativeProgram(8192, 'n'), .holdAfter = 3072});
    Form1& form = open();
    QTest::mouseClick(form.cmdGET, Qt::LeftButton);
    // Three of the eight blocks are written, so the loss of the server hits a download that has
    // been accepted and is partly on disk.
    ASSERT_TRUE(runUntil([&] { return server_.holding() && form.doneBytes == 3072; }));
    server_.goAway();
    ASSERT_TRUE(waitForMessage());
    EXPECT_TRUE(messages_.shown()[0].text.startsWith("升级文件下载不完整"));
    expectOldProgramRestartedOnClose(form);
}

TEST_F(UpdaterDownload, AServerThatStallsIsGivenUpAndTheOldProgramKept) {
    // One block arrives and then nothing more. The silence of 200 ms ends the transfer, not a
    // closed connection.
    writeFile(folder_ + "q5.ini", "[upgrade]\nTransferTimeoutMs=200\n");
    server_.serve(kPath, {.body = nativeProgram(8192, 'n'), .holdAfter = 1024});
    Form1& form = open();
    QTest::mouseClick(form.cmdGET, Qt::LeftButton);
    ASSERT_TRUE(waitForMessage());
    EXPECT_TRUE(messages_.shown()[0].text.startsWith("升级文件下载不完整"));
    QFile::remove(folder_ + "q5.ini");
    expectOldProgramRestartedOnClose(form);
    server_.release();
}

// A Content-Length of a gigabyte is not downloaded to learn that the file is no program for this
// machine: the first block says so, while the server still holds back nearly all of it.
TEST_F(UpdaterDownload, TheProgramTypeIsJudgedAtTheFirstBlock) {
    const qsizetype head = 64 * 1024;
    QByteArray otherMachine = nativeProgram(head, 'n');
    const Elf64_Half s390 = EM_S390;
    // Only the machine field of the ELF header is changed. The rest stays as in an acceptable
    // program, so this field alone can be the ground for the refusal.
    std::memcpy(otherMachine.data() + offsetof(Elf64_Ehdr, e_machine), &s390, sizeof s390);
    const struct {
        const char* name;
        QByteArray head;
    } cases[] = {
        {"a server's page", QByteArray(head, '#')},
        {"a program for another machine", otherMachine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileServer server;
        writeFile(folder_ + "config.ini", configIni("127.0.0.1", QString::number(server.port())));
        // The server declares 1073741824 bytes and stops after 65536. An updater that waited for
        // the whole file would show no message here.
        server.serve(kPath, {.body = c.head, .declaredLength = size_t{1} << 30, .holdAfter = size_t(head)});
        starter_.starts.clear();
        const qsizetype before = messages_.shown().size();
        Form1& form = open();
        QTest::mouseClick(form.cmdGET, Qt::LeftButton);
        ASSERT_TRUE(waitForMessage(before + 1));
        EXPECT_TRUE(messages_.shown().last().text.startsWith("升级文件不是本机可运行的程序"))
            << messages_.shown().last().text.toStdString();
        // Still holding means that the verdict came from the first part alone.
        EXPECT_TRUE(server.holding());
        EXPECT_FALSE(form.programUpdate().running());
        expectOldProgramRestartedOnClose(form);
        form_.reset();
    }
}

// A server that keeps sending a little is never silent for the transfer time-out; the whole
// download has a deadline of its own.
TEST_F(UpdaterDownload, AServerThatTricklesIsGivenUpAtTheDownloadDeadline) {
    writeFile(folder_ + "q5.ini", "[upgrade]\nDownloadTimeoutMs=800\n");
    // The pauses of 20 ms are far shorter than the deadline of 800 ms, so no single gap ends the
    // download; the sum of them does.
    server_.serve(kPath, {.body = nativeProgram(8192, 'n'), .pause = std::chrono::milliseconds(20)});
    LogCapture log;
    Form1& form = open();
    QTest::mouseClick(form.cmdGET, Qt::LeftButton);
    ASSERT_TRUE(waitForMessage());
    EXPECT_TRUE(messages_.shown()[0].text.startsWith("升级文件下载不完整"));
    EXPECT_TRUE(messages_.shown()[0].text.contains("no complete download within 800 ms"))
        << messages_.shown()[0].text.toStdString();
    EXPECT_TRUE(log.Contains("Incomplete"));
    EXPECT_TRUE(form.isRestart);  // the download was accepted, then given up
    EXPECT_LT(form.doneBytes, 8192);
    QFile::remove(folder_ + "q5.ini");
    expectOldProgramRestartedOnClose(form);
}

TEST_F(UpdaterDownload, AClientThatCannotBeStartedAgainIsReported) {
    // The length of 2000 is accepted and the content is not, so the first box reports the refusal
    // and closing the window then tries to start the old client.
    server_.serve(kPath, {QByteArray(2000, '#')});
    starter_.succeeds = false;
    Form1& form = open();
    QTest::mouseClick(form.cmdGET, Qt::LeftButton);
    ASSERT_TRUE(waitForMessage());
    form.close();
    // The second box comes from the failed start during close(), so nothing needs to be waited
    // for.
    ASSERT_EQ(messages_.shown().size(), 2);
    EXPECT_EQ(messages_.shown()[1].text, "无法启动客户端程序: " + folder_ + "q5");
    EXPECT_EQ(messages_.shown()[1].icon, QMessageBox::Warning);
}

TEST_F(UpdaterDownload, CancelDuringTheDownloadKeepsTheOldProgram) {
    server_.serve(kPath, {.body = nativeProgram(8192, 'n'), .holdAfter = 2048});
    Form1& form = open();
    QTest::mouseClick(form.cmdGET, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return server_.holding() && form.doneBytes == 2048; }));
    // The box, the closing of the window and the start of the old program are all done when the
    // click returns, so the checks follow without a wait.
    QTest::mouseClick(form.Command1, Qt::LeftButton);
    ASSERT_EQ(messages_.shown().size(), 1);
    EXPECT_EQ(messages_.shown()[0].text, "升级已取消，原程序未改动。");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(program(), oldProgram_);
    EXPECT_EQ(folderFiles(), QStringList({"config.ini", "q5"}));
    ASSERT_EQ(starter_.starts.size(), 1);
    EXPECT_EQ(starter_.starts[0].content, oldProgram_);
    server_.release();
}

// Drops root's right to write anywhere for as long as it lives, so that a read-only folder is
// read-only for the test too.
class Unprivileged {
  public:
    // The group is changed first, because a process that has given up user 0 may no longer change
    // it. Without root nothing is done, as an ordinary user is already bound by the folder's mode.
    Unprivileged() {
        if (::geteuid() == 0)
            active_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    ~Unprivileged() {
        // The reverse order of the constructor: user 0 comes back first and then has the right to
        // restore the group. Only the effective ids were changed, so the way back stays open.
        if (active_) {
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
        }
    }

  private:
    bool active_ = false;
};

TEST_F(UpdaterDownload, AnUnwritableFolderKeepsTheOldProgram) {
    server_.serve(kPath, {nativeProgram(4096, 'n')});
    Form1& form = open();
    // Done after the window is open, so that only writing the new program meets the read-only
    // folder.
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0555), 0);
    {
        Unprivileged unprivileged;
        QTest::mouseClick(form.cmdGET, Qt::LeftButton);
        ASSERT_TRUE(waitForMessage());
    }
    // The folder is made writable again once the rights are back, so that the temporary folder can
    // be removed even if a later check fails.
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0700), 0);
    EXPECT_TRUE(messages_.shown()[0].text.startsWith("无法写入新的程序文件"))
        << messages_.shown()[0].text.toStdString();
    EXPECT_FALSE(form.programUpdate().running());
    expectOldProgramRestartedOnClose(form);
}

// Lowers the largest file this process may write for as long as it lives: writes past it fail
// as they do on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write fail with EFBIG, an error the updater can report.
        previousSignal_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        lowered.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~FileSizeLimit() {
        // The limit goes back before the signal handling, so no write can meet the lowered limit
        // with the default action in force.
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &saved_), 0);
        ::signal(SIGXFSZ, previousSignal_);
    }

  private:
    rlimit saved_{};
    sighandler_t previousSignal_;
};

TEST_F(UpdaterDownload, AWriteThatFailsMidwayKeepsTheOldProgram) {
    server_.serve(kPath, {nativeProgram(4 * 1024 * 1024, 'n')});
    Form1& form = open();
    {
        // One MiB of the four fits, so the failure comes after many blocks have been written. The
        // limit applies to the whole process and is therefore kept to this block.
        FileSizeLimit limit(1024 * 1024);
        QTest::mouseClick(form.cmdGET, Qt::LeftButton);
        ASSERT_TRUE(waitForMessage());
    }
    const QString text = messages_.shown()[0].text;
    EXPECT_TRUE(text.startsWith("无法写入新的程序文件")) << text.toStdString();
    // The agent sees the system's own reason after the fixed text.
    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << text.toStdString();
    EXPECT_FALSE(form.programUpdate().running());
    expectOldProgramRestartedOnClose(form);
}

TEST_F(UpdaterDownload, ATransferErrorBeforeAnAnswerShowsNothingAndAllowsAnotherTry) {
    // Nothing is expected to listen on port 1, so the connection fails before there is any answer
    // to judge.
    writeFile(folder_ + "config.ini", configIni("127.0.0.1", "1"));
    Form1& form = open();
    QTest::mouseClick(form.cmdGET, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !form.programUpdate().running(); }));
    // Gives a late box the chance to appear before its absence is checked.
    QTest::qWait(50);
    EXPECT_TRUE(messages_.shown().isEmpty());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isRestart);
    // The second press must start a new attempt, which shows that the failed one left the button
    // usable.
    QTest::mouseClick(form.cmdGET, Qt::LeftButton);
    EXPECT_TRUE(form.programUpdate().running());
    ASSERT_TRUE(runUntil([&] { return !form.programUpdate().running(); }));
    form.close();
    EXPECT_TRUE(starter_.starts.isEmpty());
}

TEST_F(UpdaterDownload, NoServerMeansTheStartButtonDoesNothing) {
    struct Case {
        const char* name;
        std::optional<QByteArray> config;
        QString message;
    };
    // A case without config text leaves the file out. The first two stay silent because there is
    // no address; the third has one that cannot be used, and that is said. In all three downUrl is
    // empty and the press starts no download.
    const Case cases[] = {
        {"no config.ini", {}, ""},
        {"no server address", configIni("", "80"), ""},
        {"unusable server address", configIni("evil.example/x?", "80"), "config.ini中的服务器地址无效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder_ + "config.ini");
        if (c.config)
            writeFile(folder_ + "config.ini", *c.config);
        const qsizetype before = messages_.shown().size();
        Form1& form = open();
        EXPECT_TRUE(form.downUrl.isEmpty());
        QTest::mouseClick(form.cmdGET, Qt::LeftButton);
        EXPECT_FALSE(form.programUpdate().running());
        if (c.message.isEmpty()) {
            QTest::qWait(20);
            EXPECT_EQ(messages_.shown().size(), before);
        } else {
            ASSERT_TRUE(waitForMessage(before + 1));
            EXPECT_TRUE(messages_.shown().last().text.startsWith(c.message));
        }
        form.close();
        EXPECT_TRUE(starter_.starts.isEmpty());
    }
}

// The same download over HTTPS: the certificate is always verified, against the system's CAs and
// the deployment's own CA file.
class UpdaterHttps : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + "/";
        // A self-signed certificate for 127.0.0.1, and a CA of the site with leaves signed by it.
        ASSERT_TRUE(
            openssl({"req", "-x509", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                     "-keyout", file("key.pem"), "-out", file("cert.pem")}));
        ASSERT_TRUE(openssl({"req", "-x509", "-subj", "/CN=Site CA", "-addext",
                             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
                             "-keyout", file("ca-key.pem"), "-out", file("ca.pem")}));
        writeFile(folder_ + "q5", oldProgram_);
    }

    QString file(const QString& name) const { return dir_.filePath(name); }

    // Every "req" call gets a fresh P-256 key without a passphrase, as nobody is there to type
    // one. With -x509 the result is a certificate valid for two days, without it a signing
    // request. Other commands pass unchanged. The openssl program must be on the path; if it
    // fails, its own error text is shown.
    bool openssl(QStringList arguments) const {
        if (arguments[0] == "req")
            arguments << "-newkey"
                      << "ec"
                      << "-pkeyopt"
                      << "ec_paramgen_curve:prime256v1"
                      << "-nodes";
        if (arguments[0] == "req" && arguments.contains("-x509"))
            arguments << "-days"
                      << "2";
        QProcess process;
        process.start("openssl", arguments);
        const bool ran = process.waitForFinished(30000) && process.exitCode() == 0;
        EXPECT_TRUE(ran) << process.readAllStandardError().toStdString();
        return ran;
    }

    // A leaf of the site's CA for `altName`, valid for `days` (negative: already expired).
    bool siteLeaf(const QString& name, const QString& altName, int days) const {
        // The alternative name is given to the signing step in a file of its own, because "openssl
        // x509 -req" does not by default take extensions over from the request.
        writeFile(file(name + ".ext"), "subjectAltName=" + altName.toUtf8() + "\n");
        return openssl({"req", "-subj", "/CN=" + name, "-keyout", file(name + "-key.pem"), "-out",
                        file(name + ".csr")}) &&
               openssl({"x509", "-req", "-in", file(name + ".csr"), "-CA", file("ca.pem"), "-CAkey",
                        file("ca-key.pem"), "-set_serial", "2", "-extfile", file(name + ".ext"), "-out",
                        file(name + ".pem"), "-days", QString::number(days)});
    }

    // Must come before open(): every new server has another port, and config.ini is rewritten to
    // point at it. The new program is already served, so a test changes only the certificate and
    // what is trusted.
    void startServer(const QString& cert, const QString& key) {
        server_ = std::make_unique<FileServer>(file(cert).toStdString(), file(key).toStdString());
        server_->serve(kPath, {newProgram_});
        writeFile(folder_ + "config.ini", configIni("127.0.0.1", QString::number(server_->port()), "https"));
    }

    Form1& open() {
        Form1Setup setup;
        setup.programFolder = folder_;
        setup.ender = &ender_;
        setup.starter = &starter_;
        form_ = std::make_unique<Form1>(setup);
        return *form_;
    }

    QTemporaryDir dir_;
    QString folder_;
    std::unique_ptr<FileServer> server_;
    RecordingEnder ender_;
    RecordingStarter starter_;
    MessageBoxWatcher messages_;
    std::unique_ptr<Form1> form_;
    const QByteArray oldProgram_ = nativeProgram(3000, 'o');
    const QByteArray newProgram_ = nativeProgram(5000, 'n');
};

TEST_F(UpdaterHttps, ARefusedCertificateIsSaidAndItsReasonLogged) {
    ASSERT_TRUE(siteLeaf("wronghost", "DNS:crm.invalid", 2));
    ASSERT_TRUE(siteLeaf("expired", "IP:127.0.0.1", -1));
    ASSERT_TRUE(siteLeaf("good", "IP:127.0.0.1", 2));
    struct Case {
        const char* name;
        QString cert, key;
        bool trustSiteCa;
        const char* reason;  // Qt's words in the log
    };
    // Each certificate has one reason to be refused. The wrong host and expired leaves are signed
    // by the CA that q5.ini names, so only the name or the date is left. The good leaf fails
    // because its CA is not named, and the self-signed one because the named CA did not sign it.
    const Case cases[] = {
        {"self-signed", "cert.pem", "key.pem", true, "self-signed"},
        {"unknown CA", "good.pem", "good-key.pem", false, "issuer certificate"},
        {"wrong host", "wronghost.pem", "wronghost-key.pem", true, "host name did not match"},
        {"expired", "expired.pem", "expired-key.pem", true, "expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startServer(c.cert, c.key);
        writeFile(folder_ + "q5.ini", c.trustSiteCa ? "[q5]\nCaFile=" + file("ca.pem").toUtf8() + "\n" : "");
        const qsizetype before = messages_.shown().size();
        LogCapture log;
        Form1& form = open();
        EXPECT_TRUE(form.downUrl.startsWith("https://127.0.0.1:"));
        QTest::mouseClick(form.cmdGET, Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return messages_.shown().size() > before; }));
        EXPECT_EQ(messages_.shown().last().text, "服务器证书不被信任");
        EXPECT_EQ(messages_.shown().last().icon, QMessageBox::Warning);
        EXPECT_TRUE(log.Contains("CertificateRefused"));
        EXPECT_TRUE(log.Contains(c.reason));
        EXPECT_EQ(readFile(folder_ + "q5"), oldProgram_);
        // The connection was refused before any program was offered, so closing the window starts
        // nothing.
        EXPECT_FALSE(form.isRestart);
        form.close();
        EXPECT_TRUE(starter_.starts.isEmpty());
    }
}

TEST_F(UpdaterHttps, TheDeploymentsCaFileIsTrusted) {
    startServer("cert.pem", "key.pem");
    writeFile(folder_ + "q5.ini", "[q5]\nCaFile=" + dir_.filePath("cert.pem").toUtf8() + "\n");
    Form1& form = open();
    QTest::mouseClick(form.cmdGET, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !messages_.shown().isEmpty(); }));
    EXPECT_EQ(messages_.shown()[0].text, "自动升级完成!");
    EXPECT_EQ(readFile(folder_ + "q5"), newProgram_);
    ASSERT_EQ(starter_.starts.size(), 1);
    EXPECT_EQ(starter_.starts[0].content, newProgram_);
}

}  // namespace
}  // namespace upgrade::test
