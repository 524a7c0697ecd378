#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "CrmServer.h"

using crm::CrmServer;

namespace {
// Six digits of time, the key, then the suffix, scrambled as the client does.
std::string Key(const CrmServer& s, const std::string& suffix, const std::string& time = "101112") {
    // The request key serves twice, as part of the text and as the scrambling key. The suffix is
    // the code at registration and the account name at a password change.
    return CrmServer::ScrambleHex(time + s.options().requestKey + suffix, s.options().requestKey);
}

// Each test gets a fresh server with one account in state "ok". The client is declared after the
// server, so it is destroyed first and its connection closes before the server goes.
class CrmTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.AddAccount({"agent01", "Secret123", "ok"});
        ASSERT_TRUE(server.Start(0));
        // The port is known only after Start(0) has let the system choose one.
        client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
    }
    // Sends the cookie of the last answer that set one, so successive calls share a session. Only
    // the body comes back; tests that need the status or headers use client directly. A failed
    // transfer gives "<no answer>", which differs from an empty body.
    std::string Get(const std::string& target) {
        httplib::Headers headers;
        if (!cookie.empty())
            headers.emplace("Cookie", cookie);
        auto res = client->Get(target.c_str(), headers);
        if (!res)
            return "<no answer>";
        if (res->has_header("Set-Cookie"))
            cookie =
                res->get_header_value("Set-Cookie").substr(0, res->get_header_value("Set-Cookie").find(';'));
        return res->body;
    }
    std::string Register(const std::string& code) {
        return Get("/inc/validate2.php?action=set&key=" + Key(server, code) + "&code=" + code);
    }
    // Builds a login as the client sends it: the password as an MD5 of its MD5 hex text, and a
    // signature over rnd, account, code, mac and request key, in that order. The password is not
    // part of the signature, so a wrong one passes that check and gets its own answer.
    std::string LoginTarget(const std::string& account, const std::string& password, const std::string& code,
                            const std::string& mac = "00ab") {
        const std::string rnd = "101113";
        const std::string sign = CrmServer::Md5Hex(rnd + account + code + mac + server.options().requestKey);
        return "/system/login_server.php?account=" + account +
               "&userpwd=" + CrmServer::Md5Hex(CrmServer::Md5Hex(password)) + "&_=" + mac +
               "&fenji=8001&from=q5client&validate=" + code + "&rnd=" + rnd + "&sign=" + sign;
    }
    CrmServer server;
    std::unique_ptr<httplib::Client> client;
    std::string cookie;
};
}  // namespace

TEST_F(CrmTest, RegistrationChecksTheKeyAndTheCode) {
    EXPECT_EQ(Get("/inc/validate2.php?action=set&key=" + Key(server, "1234") + "&code=1234"), "ok");
    EXPECT_FALSE(cookie.empty());
    // The key holds 1234 while the plain code says 4321, so the two disagree.
    EXPECT_EQ(Get("/inc/validate2.php?action=set&key=" + Key(server, "1234") + "&code=4321"), "error");
    // Scrambled consistently, but with a different request key both inside the text and as the
    // scrambling key.
    EXPECT_EQ(Get("/inc/validate2.php?action=set&key=" +
                  CrmServer::ScrambleHex("101112XXXXXX1234", "XXXXXX") + "&code=1234"),
              "error");
    EXPECT_EQ(Get("/inc/validate2.php?action=get&key=" + Key(server, "1234") + "&code=1234"), "error");
    // Key and code agree here; the letter in the code is what gets it refused.
    EXPECT_EQ(Get("/inc/validate2.php?action=set&key=" + Key(server, "12a4") + "&code=12a4"), "error");
}

TEST_F(CrmTest, LoginAnswersFollowTheAccountAndTheChecks) {
    ASSERT_EQ(Register("5678"), "ok");
    // 5679 was never registered for this cookie. The refusals here leave 5678 usable for the later
    // steps.
    EXPECT_EQ(Get(LoginTarget("agent01", "Secret123", "5679")), "-4");
    EXPECT_EQ(Get(LoginTarget("nobody", "Secret123", "5678")), "-302");
    EXPECT_EQ(Get(LoginTarget("agent01", "wrong", "5678")), "-303");
    std::string tampered = LoginTarget("agent01", "Secret123", "5678");
    // The signature was made over mac 00ab, so sending 00ac with it no longer matches.
    tampered.replace(tampered.find("fenji=8001"), 10, "fenji=8001")
        .replace(tampered.find("_=00ab"), 6, "_=00ac");
    EXPECT_EQ(Get(tampered), "errsign");
    // Account states and the login answers they cause; a state without a meaning of its own, such
    // as "odd text", comes back as it is. "verify" has to stay last: its answer 1 is a successful
    // login and uses up the code, while the refusals before it do not.
    struct Case {
        const char* state;
        const char* answer;
    } cases[] = {{"disabled", "-10"},      {"ip", "ip"},   {"mac", "mac"}, {"PermitTime", "PermitTime"},
                 {"odd text", "odd text"}, {"verify", "1"}};
    for (const Case& c : cases) {
        server.SetAccountState("agent01", c.state);
        EXPECT_EQ(Get(LoginTarget("agent01", "Secret123", "5678")), c.answer) << c.state;
    }
    // A code signs in once.
    EXPECT_EQ(Get(LoginTarget("agent01", "Secret123", "5678")), "-4");
    // The refused repeat does not end the session that the cookie already has. The lambda builds a
    // request carrying just that cookie, which is what the lookup needs.
    EXPECT_TRUE(server
                    .SessionOf([&] {
                        httplib::Request r;
                        r.headers.emplace("Cookie", cookie);
                        return r;
                    }())
                    .has_value());
}

TEST_F(CrmTest, RepeatedWrongPasswordsLockTheAccount) {
    ASSERT_EQ(Register("1111"), "ok");
    // Attempts 1 to 4 get the plain wrong-password answer and the fifth locks the account. From
    // then on the right password is refused too.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(Get(LoginTarget("agent01", "wrong", "1111")), "-303") << i;
    EXPECT_EQ(Get(LoginTarget("agent01", "wrong", "1111")), "errnum5");
    EXPECT_EQ(Get(LoginTarget("agent01", "Secret123", "1111")), "errnum5");
}

TEST_F(CrmTest, SignedInPagesAndTheRequestLog) {
    server.SetOtherDtm("gsTelHide=2\r\ngsWx=9");
    server.SetNewestVersion("V7.8.3");
    // No cookie yet, so the change is refused, but the request still enters the log counted below.
    EXPECT_EQ(Get("/system/adminuser/password_set.php?action=setpasswd&key=" + Key(server, "agent01") +
                  "&newpasswd=" + CrmServer::Md5Hex(CrmServer::Md5Hex("New12345"))),
              "error: not signed in");
    ASSERT_EQ(Register("2222"), "ok");
    ASSERT_EQ(Get(LoginTarget("agent01", "Secret123", "2222")), "0");
    EXPECT_EQ(Get("/system/inc/ini/other.dtm"), "gsTelHide=2\r\ngsWx=9");
    EXPECT_EQ(Get("/upgrade/q5.php?t=20261221090000"), "V7.8.3");
    EXPECT_EQ(Get("/system/adminuser/password_set.php?action=setpasswd&key=" + Key(server, "agent01") +
                  "&newpasswd=" + CrmServer::Md5Hex(CrmServer::Md5Hex("New12345"))),
              "ok");
    // The server stores the digest as sent, the double MD5, and never sees the plain password
    // here.
    EXPECT_EQ(server.PasswordDigestOf("agent01"), CrmServer::Md5Hex(CrmServer::Md5Hex("New12345")));
    EXPECT_EQ(Get("/system/logout.php?t=20261221090001"), "ok");
    const auto log = server.Requests();
    // Seven requests: the refused password change, registration, login, other.dtm, q5.php, the
    // accepted change and logout. Index 4 is therefore q5.php.
    ASSERT_EQ(log.size(), 7u);
    // path leaves out the query, target keeps it, and Param() picks one value from it.
    EXPECT_EQ(log[4].path, "/upgrade/q5.php");
    EXPECT_EQ(log[4].target, "/upgrade/q5.php?t=20261221090000");
    EXPECT_EQ(log[4].Param("t"), "20261221090000");
    EXPECT_EQ(server.RequestsTo("/system/logout.php").size(), 1u);
}

TEST_F(CrmTest, SlowAndSilentAnswersWaitAndStopReleasesThem) {
    server.SetSilent(true);
    // 200 ms is enough to show that nothing comes; the longer limit is put back before an answer
    // is expected.
    client->set_read_timeout(0, 200000);
    EXPECT_EQ(Get("/upgrade/q5.php"), "<no answer>");
    server.SetSilent(false);
    client->set_read_timeout(5, 0);
    EXPECT_EQ(Get("/upgrade/q5.php"), "V7.8.0");
    server.SetSilent(true);
    // The 10 s limit keeps this request open while Stop() runs, so the server has to let go of it.
    // It uses its own client because it runs on another thread.
    std::thread waiting([this] {
        httplib::Client c("127.0.0.1", server.port());
        c.set_read_timeout(10, 0);
        c.Get("/upgrade/q5.php");
    });
    // Two requests came before, so a third in the log shows that the thread's request has reached
    // the server and Stop() really meets one in progress.
    while (server.RequestsTo("/upgrade/q5.php").size() < 3)
        std::this_thread::yield();
    server.Stop();  // must not hang on the silent request
    waiting.join();
}

// A server that sends its clients elsewhere: the request's own path and query follow the target.
TEST_F(CrmTest, RedirectsAPathUntilToldOtherwise) {
    server.SetRedirect("/upgrade/q5.php", "http://127.0.0.2:8080");
    // Called on client directly because the status and the Location header are needed, which Get()
    // drops.
    auto moved = client->Get("/upgrade/q5.php?t=1&x=2");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 302);
    EXPECT_EQ(moved->get_header_value("Location"), "http://127.0.0.2:8080/upgrade/q5.php?t=1&x=2");
    EXPECT_EQ(Get("/system/inc/ini/other.dtm"), "gsTelHide=1\r\ngsWx=");  // other paths as before
    server.SetRedirect("/upgrade/q5.php", "");
    EXPECT_EQ(Get("/upgrade/q5.php"), "V7.8.0");
    // The redirected request is logged like the answered one.
    EXPECT_EQ(server.RequestsTo("/upgrade/q5.php").size(), 2u);
}

// A second host is another loopback address; nothing beyond this machine.
TEST(CrmHost, ListensOnLoopbackAddressesOnly) {
    crm::CrmOptions o;
    o.host = "127.0.0.2";
    CrmServer second(o);
    ASSERT_TRUE(second.Start(0));
    EXPECT_EQ(second.BaseUrl(), "http://127.0.0.2:" + std::to_string(second.port()) + "/");
    httplib::Client c("127.0.0.2", second.port());
    auto version = c.Get("/upgrade/q5.php");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->body, "V7.8.0");
    // The wildcard and a LAN address would open the server to other machines. The name localhost
    // is refused as well, although it usually means loopback.
    for (const char* host : {"0.0.0.0", "192.168.1.10", "localhost", ""}) {
        o.host = host;
        CrmServer refused(o);
        EXPECT_FALSE(refused.Start(0)) << host;
    }
}

// The texts worked out apart from the code: python3, '%02x' % (ord(c) ^ ord(key[i % 6])).
TEST(CrmHelpers, ScrambleMatchesTheClientsForm) {
    // Each byte is XORed with the key's bytes in turn and written as two hex digits: '1' (31) with
    // 'Q' (51) gives 60. The seventh character starts the key again, so '4' (34) with 'Q' gives
    // 65.
    EXPECT_EQ(CrmServer::ScrambleHex("1381234", "Q5tKey"), "60064c7a574a65");
    EXPECT_EQ(CrmServer::ScrambleHex("A", " "), "61");
    // The eighth pair is 00 because '5' meets a '5' in the key; a zero byte must not end the text.
    EXPECT_EQ(CrmServer::UnscrambleHex("60064c7a574a6500427c5d", "Q5tKey"), "13812345678");
    EXPECT_EQ(CrmServer::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(CrmHttps, RefusesToStartWithoutAUsableCertificate) {
    crm::CrmOptions o;
    o.https = true;
    o.certFile = "/nonexistent/cert.pem";
    o.keyFile = "/nonexistent/key.pem";
    CrmServer s(o);
    // The unusable certificate makes Start() return false; the server does not fall back to plain
    // HTTP.
    EXPECT_FALSE(s.Start(0));
}

TEST(CrmUpgrade, ServesTheProgramFileAndItsChecksum) {
    // The process id keeps test runs at the same time from sharing the file.
    const std::string path = testing::TempDir() + "crm-upgrade-" + std::to_string(::getpid());
    {
        std::ofstream out(path, std::ios::binary);
        // The explicit length 7 keeps the zero byte and what follows it; a plain literal would
        // stop after "ELF". The literal is split because \x7f would otherwise take the E as
        // another hex digit. The inner scope closes the stream, so the bytes are on disk before
        // the server starts.
        out << std::string(
                   "\x7f"
                   "ELF\0\1\2",
                   7)
            << "new client";
    }
    crm::CrmOptions o;
    o.upgradeFile = path;
    CrmServer s(o);
    ASSERT_TRUE(s.Start(0));
    httplib::Client c("127.0.0.1", s.port());
    auto program = c.Get("/upgrade/q5");
    ASSERT_TRUE(program);
    EXPECT_EQ(program->body, std::string("\x7f"
                                         "ELF\0\1\2",
                                         7) +
                                 "new client");
    auto sum = c.Get("/upgrade/q5.sha256");
    ASSERT_TRUE(sum);
    // The line has the form sha256sum writes: digest, two spaces, file name, newline.
    EXPECT_EQ(sum->body, CrmServer::Sha256Hex(program->body) + "  q5\n");
    EXPECT_EQ(CrmServer::Sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::remove(path.c_str());
}
