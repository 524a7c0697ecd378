/*
 * Runs one complete update with the checksum made mandatory, from the click on the start button to
 * the program handed to the starter. The routes are registered before Start, and config.ini is
 * written after it because it needs the server's port. The test then waits for the closing message
 * and compares what the starter saw with the bytes served.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTest>

#include "CrmServer.h"
#include "UpdaterTestSupport.h"
#include "updater/Form1.h"

namespace upgrade::test {
namespace {

// The whole hand-over path against the stand-in CRM that the demo runs: the same server that
// answers upgrade/q5.php also serves the program and its digest.
TEST(UpdaterWithCrm, TheStandInCrmDeliversTheNewClient) {
    const QByteArray newProgram = nativeProgram(6000, 'n');
    crm::CrmServer server;
    const std::string body = newProgram.toStdString();
    const std::string digest =
        QCryptographicHash::hash(newProgram, QCryptographicHash::Sha256).toHex().toStdString();
    server.http().Get("/upgrade/q5", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/octet-stream");
    });
    server.http().Get("/upgrade/q5.sha256", [&](const httplib::Request&, httplib::Response& response) {
        // Digest, two spaces and file name is the layout that sha256sum prints, so the updater has
        // to pick the digest out of the line.
        response.set_content(digest + "  q5\n", "text/plain");
    });
    ASSERT_TRUE(server.Start());

    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    writeFile(folder + "q5", nativeProgram(4000, 'o'));
    writeFile(folder + "config.ini", configIni("127.0.0.1", QString::number(server.port())));
    writeFile(folder + "q5.ini", "[upgrade]\nRequireChecksum=true\n");
    RecordingEnder ender;
    RecordingStarter starter;
    MessageBoxWatcher messages;
    Form1Setup setup{folder, &ender, &starter};
    Form1 form(setup);
    form.show();
    QTest::mouseClick(form.cmdGET, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !messages.shown().isEmpty(); }));
    EXPECT_EQ(messages.shown()[0].text, "自动升级完成!");
    ASSERT_EQ(starter.starts.size(), 1);
    EXPECT_EQ(starter.starts[0].content, newProgram);
    server.Stop();
}

}  // namespace
}  // namespace upgrade::test
