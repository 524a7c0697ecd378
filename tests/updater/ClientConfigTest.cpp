#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "UpdaterTestSupport.h"
#include "base/platform/ProgramFolder.h"
#include "tests/support/ShippedSettings.h"
#include "updater/ClientConfig.h"
#include "updater/UpdaterSettings.h"

namespace upgrade::test {
namespace {

// An empty url with error false means no address and nothing to report, which differs from a
// rejected address.
struct ConfigCase {
    const char* name;
    QByteArray file;
    QString url;
    bool error = false;
};

DownloadAddress addressFrom(const QByteArray& configIni) {
    QTemporaryDir dir;
    // Written as raw bytes, so line endings and encodings reach the reader exactly as the case
    // spells them.
    writeFile(dir.filePath("config.ini"), configIni);
    return downloadAddress(readServerAddress(dir.filePath("config.ini")), "q5");
}

TEST(UpdaterConfig, DownloadAddressComesFromLinesFiveToSevenByPosition) {
    const ConfigCase cases[] = {
        {"http", configIni("crm.example.com", "8080"), "http://crm.example.com:8080/upgrade/q5"},
        {"https", configIni("10.1.2.3", "443", "https"), "https://10.1.2.3:443/upgrade/q5"},
        {"protocol in capitals reads as http", configIni("h", "80", "HTTPS"), "http://h:80/upgrade/q5"},
        {"other protocol reads as http", configIni("h", "80", "ftp"), "http://h:80/upgrade/q5"},
        {"six lines: protocol missing", "1\r\n2\r\n3\r\n4\r\nserverIP:h\r\nserverPort:81",
         "http://h:81/upgrade/q5"},
        // The prefix is never compared: each line gives its field from a fixed character.
        {"lines swapped", "1\r\n2\r\n3\r\n4\r\nserverIP:h\r\nprotocol:8080\r\nserverPort:https\r\n",
         "http://h:80/upgrade/q5"},
        {"no server address", configIni("", "80"), ""},
        {"four lines", "1\r\n2\r\n3\r\n4\r\n", ""},
        // Only CR LF ends a line, as for the client: with bare LF there is no fifth line.
        {"bare line feeds", "1\n2\n3\n4\nserverIP:h\nserverPort:80\nprotocol:http\n", ""},
        {"path in the host", configIni("evil.example/x?", "80"), "", true},
        {"credentials in the host", configIni("user@host", "80"), "", true},
        {"port not a number", configIni("h", "80/x"), "", true},
        {"port out of range", configIni("h", "70000"), "", true},
        // One reading rule with q5's: the white space around a value is not part of it.
        {"spaces around the host", configIni(" h ", "80"), "http://h:80/upgrade/q5"},
        {"a host ending in a bare line feed", configIni("h\n", "80"), "http://h:80/upgrade/q5"},
        {"a port ending in a bare line feed", configIni("h", "80\n"), "http://h:80/upgrade/q5"},
        {"a host ending in '-'", configIni("crm-", "80"), "", true},
        {"a label ending in '-'", configIni("crm-.example", "80"), "", true},
        {"a label starting with '-'", configIni("crm.-example", "80"), "", true},
        {"a line feed inside the host", configIni("h\nx", "80"), "", true},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DownloadAddress address = addressFrom(c.file);
        EXPECT_EQ(address.url, c.url);
        EXPECT_EQ(!address.error.isEmpty(), c.error) << address.error.toStdString();
    }
}

// The updater reads config.ini with the client's reader: valid UTF-8 is UTF-8, anything else is
// the workstation's code page (GBK), so a file carried over from an older workstation, or a
// Chinese account, still gives the address, and a server name that cannot be used is shown as
// the agent typed it.
TEST(UpdaterConfig, ConfigIniIsUtf8OrElseTheCodePage) {
    const QByteArray gbkAccount = "\xd5\xc5\xc8\xfd";       // 张三
    const QByteArray gbkHost = "\xb2\xe2\xca\xd4.example";  // 测试.example
    const auto file = [](const QByteArray& account, const QByteArray& host) {
        return "Ip:127.0.0.1\r\nPort:1\r\nfenji:8001\r\naccount:" + account + "\r\nserverIP:" + host +
               "\r\nserverPort:80\r\nprotocol:http\r\n";
    };
    const ConfigCase cases[] = {
        {"UTF-8 account", file("张三", "crm.example"), "http://crm.example:80/upgrade/q5"},
        {"GBK account", file(gbkAccount, "crm.example"), "http://crm.example:80/upgrade/q5"},
        {"UTF-8 server name", file("a1", "测试.example"), "", true},
        {"GBK server name", file(gbkAccount, gbkHost), "", true},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DownloadAddress address = addressFrom(c.file);
        EXPECT_EQ(address.url, c.url);
        // One expected text serves both server-name rows: the UTF-8 and the GBK bytes must decode
        // to the same characters before the name is rejected.
        EXPECT_EQ(address.error, c.error ? "config.ini中的服务器地址无效: 测试.example:80" : "");
    }
}

TEST(UpdaterConfig, MissingFileGivesNoAddress) {
    QTemporaryDir dir;
    const DownloadAddress address = downloadAddress(readServerAddress(dir.filePath("config.ini")), "q5");
    // A missing file is treated like a file without a server: no URL, but no complaint about a bad
    // address either.
    EXPECT_TRUE(address.url.isEmpty());
    EXPECT_TRUE(address.error.isEmpty());
}

TEST(UpdaterConfig, ProgramFolderFollowsTheEnvironment) {
    QTemporaryDir dir;
    qputenv("Q5_PROGRAM_DIR", dir.path().toLocal8Bit());
    EXPECT_EQ(QFile::decodeName(q5::base::ProgramFolder().c_str()), dir.path() + "/");
    qunsetenv("Q5_PROGRAM_DIR");
    EXPECT_EQ(QFile::decodeName(q5::base::ProgramFolder().c_str()),
              QCoreApplication::applicationDirPath() + "/");
}

TEST(UpdaterConfig, SettingsFileBesideTheProgram) {
    QTemporaryDir dir;
    const QString file = UpdaterSettings::fileIn(dir.path() + "/");
    // Read before the file exists, which shows that the checksum is optional by default.
    EXPECT_FALSE(UpdaterSettings::read(file).requireChecksum);
    EXPECT_EQ(file, dir.path() + "/q5.ini");
    // The two sections carry different timeouts: 5000 ms from [upgrade] must give 5 s, and the 100
    // ms under [q5] must not leak into the transfer timeout.
    writeFile(file,
              "[q5]\r\nHttpTimeoutMs=100\r\n[upgrade]\r\nRequireChecksum=true\r\nTransferTimeoutMs=5000\r\n");
    const UpdaterSettings settings = UpdaterSettings::read(file);
    EXPECT_TRUE(settings.requireChecksum);
    EXPECT_EQ(settings.transferTimeout, std::chrono::seconds(5));
    EXPECT_TRUE(settings.problem.isEmpty());

    // Replaces the earlier settings. A CaFile that does not exist has to be reported with its name
    // instead of being ignored.
    writeFile(file, "[q5]\r\nCaFile=" + dir.filePath("missing.pem").toUtf8() + "\r\n");
    EXPECT_TRUE(UpdaterSettings::read(file).problem.contains("missing.pem"));
}

// q5.ini as q5 reads it: names in any case, values as they stand; what the package ships in
// [upgrade] is the updater's default.
TEST(UpdaterConfig, SettingsFileIsReadAsQ5ReadsIt) {
    QTemporaryDir dir;
    const QString file = UpdaterSettings::fileIn(dir.path() + "/");
    writeFile(file, "[Upgrade]\r\nrequirechecksum=TRUE\r\ntransfertimeoutms=5000\r\n[Q5]\r\ncafile=" +
                        dir.filePath("a, b.pem").toUtf8() + "\r\n");
    const UpdaterSettings settings = UpdaterSettings::read(file);
    EXPECT_TRUE(settings.requireChecksum);
    EXPECT_EQ(settings.transferTimeout, std::chrono::seconds(5));
    EXPECT_TRUE(settings.problem.contains(dir.filePath("a, b.pem"))) << settings.problem.toStdString();

    writeFile(file, QByteArray::fromStdString(q5::test::ShippedQ5IniWithEveryKeySet()));
    const UpdaterSettings shipped = UpdaterSettings::read(file);
    const UpdaterSettings defaults;
    EXPECT_EQ(shipped.requireChecksum, defaults.requireChecksum);
    EXPECT_EQ(shipped.transferTimeout, defaults.transferTimeout);
    EXPECT_TRUE(shipped.problem.isEmpty()) << shipped.problem.toStdString();
}

}  // namespace
}  // namespace upgrade::test
