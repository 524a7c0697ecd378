#pragma once
// Stand-in web server of the CRM for tests and the demo: the pages the client signs in with,
// served over HTTP or HTTPS on 127.0.0.1. Every request is recorded.
//
// Construct, add routes (RegisterWorkspacePages runs in the constructor), then Start().

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace crm {

struct Account {
    std::string account;   // job number, compared exactly
    std::string password;  // clear text; the server compares md5(md5(password))
    // What a correct login answers: "ok" -> "0", "verify" -> "1", "disabled" -> "-10", "ip", "mac",
    // "PermitTime"; any other text is answered as it stands.
    std::string state = "ok";
};

// The keys the build gives the client too.
std::string DefaultRequestKey();
std::string DefaultTelKey();

// How the server answers a path, for clients that must survive broken servers.
enum class Streaming {
    Normal,
    Endless,   // 200 with a body that never ends, as fast as the client reads, never compressed
    Trickle,   // 200 with a body that never ends, one byte every 100 ms (never silent)
    GzipBomb,  // 200, Content-Encoding: gzip, a small body that inflates without end (zeros)
};

struct CrmOptions {
    // Where it listens: a loopback address (127.0.0.1, or another of 127.0.0.0/8 to play a second
    // host); any other address is refused.
    std::string host = "127.0.0.1";
    std::string requestKey = DefaultRequestKey();
    std::string telKey = DefaultTelKey();
    std::string newestVersion = "V7.8.0";  // answer of upgrade/q5.php
    std::string otherDtm = "gsTelHide=1\r\ngsWx=";
    int wrongPasswordLimit = 5;  // wrong passwords in a row before "errnum5"
    int slowMs = 0;              // delay before every answer
    bool https = false;
    std::string certFile, keyFile;  // PEM, for https
    std::string upgradeFile;        // served as upgrade/q5, with its SHA-256 as upgrade/q5.sha256
    // Text answers (text/plain) in GBK with no charset named, as older PHP servers answer.
    bool legacyAnswers = false;
    std::map<std::string, Streaming> streaming;  // path ("/inc/validate2.php") -> how it answers
};

struct RequestRecord {
    std::string method;
    std::string path;                                 // decoded path, e.g. "/system/login_server.php"
    std::string target;                               // raw request target, as sent
    std::multimap<std::string, std::string> params;   // decoded query values
    std::string cookie;                               // Cookie header
    std::string Param(const std::string& key) const;  // first value or ""
};

struct SessionInfo {
    std::string account;
};

class CrmServer {
  public:
    explicit CrmServer(CrmOptions options = {});
    ~CrmServer();
    CrmServer(const CrmServer&) = delete;
    CrmServer& operator=(const CrmServer&) = delete;

    // Listens on host:port (0 = ephemeral) on a thread of its own. False when it cannot bind or the
    // host is not a loopback address.
    bool Start(int port = 0);
    void Stop();
    int port() const { return port_; }
    std::string BaseUrl() const;  // "http://127.0.0.1:<port>/" (https when configured)

    // Routes can be added before Start().
    httplib::Server& http() { return *server_; }

    void AddAccount(Account a);
    void SetAccountState(const std::string& account, const std::string& state);
    std::optional<Account> FindAccount(const std::string& account) const;

    // Answer behaviour, changeable while running.
    void SetNewestVersion(const std::string& v);
    void SetOtherDtm(const std::string& text);
    void SetSlowMs(int ms);
    void SetSilent(bool silent);  // accept requests but never answer until unset or stopped
    void SetLegacyAnswers(bool legacy);
    void SetStreaming(const std::string& path, Streaming mode);
    // Requests to path are answered "302 Found" to targetBase ("http://127.0.0.2:8080") followed by
    // the request's own path and query, as a server that sends its clients elsewhere; an empty
    // target answers path normally again.
    void SetRedirect(const std::string& path, const std::string& targetBase);
    // Body bytes the streaming answers have handed to their clients so far (compressed ones as sent).
    unsigned long long BytesStreamed() const { return bytesStreamed_.load(); }

    // Request log (every request, in arrival order).
    std::vector<RequestRecord> Requests() const;
    std::vector<RequestRecord> RequestsTo(const std::string& path) const;
    void ClearRequests();

    // md5(md5(password)) the server now expects for the account ("" for an unknown account).
    std::string PasswordDigestOf(const std::string& account) const;

    // Sessions: a successful login sets cookie "Q5SESSID"; pages of the signed-in agent check it.
    std::optional<SessionInfo> SessionOf(const httplib::Request& req) const;

    const CrmOptions& options() const { return options_; }

    // The helpers the CRM shares with the client.
    static std::string Md5Hex(const std::string& text);
    static std::string Sha256Hex(const std::string& bytes);
    static std::string ScrambleHex(const std::string& text, const std::string& key);
    static std::string UnscrambleHex(const std::string& hex, const std::string& key);

  private:
    void RegisterSessionPages();
    void Record(const httplib::Request& req);
    void Delay();
    // Streams the answer when the path is set to; false for a normal answer.
    bool Stream(const httplib::Request& req, httplib::Response& res);
    void StreamGzipBomb(httplib::Response& res);
    // Answers with a redirect when the path is set to; false for a normal answer.
    bool Redirect(const httplib::Request& req, httplib::Response& res);
    void LegacyAnswer(httplib::Response& res) const;
    std::string Login(const httplib::Request& req);
    std::string RegisterCode(const httplib::Request& req, httplib::Response& res);
    std::string SetPassword(const httplib::Request& req);
    bool CheckTimeKey(const std::string& key, const std::string& suffix, std::string* rest) const;
    std::string SessionCookieOf(const httplib::Request& req) const;

    CrmOptions options_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::map<std::string, Account> accounts_;
    std::map<std::string, int> wrongPasswords_;
    std::map<std::string, std::string> passwordDigests_;  // set by a password change
    std::map<std::string, std::string> codes_;            // session cookie -> registered code
    std::map<std::string, SessionInfo> sessions_;         // session cookie -> signed-in agent
    std::vector<RequestRecord> requests_;
    int slowMs_ = 0;
    bool silent_ = false;
    bool legacyAnswers_ = false;
    std::map<std::string, Streaming> streaming_;
    std::map<std::string, std::string> redirects_;  // path -> target base
    std::atomic<unsigned long long> bytesStreamed_{0};
    bool stopping_ = false;
    std::condition_variable silentCv_;
    unsigned long sessionCounter_ = 0;
};

}  // namespace crm
