#include "CrmServer.h"

#include <arpa/inet.h>
#include <iconv.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "WorkspacePages.h"

namespace crm {

std::string DefaultRequestKey() {
    return Q5_DEFAULT_REQUEST_KEY;
}
std::string DefaultTelKey() {
    return Q5_DEFAULT_TEL_KEY;
}

namespace {
constexpr const char* kSessionCookie = "Q5SESSID";

// The text/plain type is also what LegacyAnswer looks for, so answers made here can be recoded
// while the binary download stays untouched.
void Text(httplib::Response& res, const std::string& body) {
    res.set_content(body, "text/plain; charset=utf-8");
}

// An older PHP server's text: GBK bytes.
std::string Utf8ToGbk(const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return utf8;
    // Large enough for any input: a GBK character takes at most two bytes and a UTF-8 one at least
    // one.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t oLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    iconv_close(cd);
    // A character that cannot be converted fails the whole call, and the text then goes out
    // unchanged rather than cut off in the middle.
    if (r == static_cast<size_t>(-1))
        return utf8;
    // oLeft is the unused room. Two Chinese characters are 6 bytes in UTF-8, so the buffer has 16;
    // 4 are written, 12 remain, and the result is 4 bytes long.
    out.resize(out.size() - oLeft);
    return out;
}

// One gzip stream of zeros, deflated piece by piece.
class GzipStream {
  public:
    GzipStream() {
        ok_ = deflateInit2(&z_, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~GzipStream() {
        if (ok_)
            deflateEnd(&z_);
    }
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // The compressed bytes of `count` more zeros, flushed so the client can inflate them at once;
    // empty when zlib fails.
    std::string Zeros(size_t count) {
        static const std::string zeros(64 * 1024, '\0');
        std::string out;
        char buffer[16 * 1024];
        for (size_t left = count; ok_ && left > 0;) {
            const size_t n = std::min(left, zeros.size());
            left -= n;
            z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            z_.avail_in = static_cast<uInt>(n);
            do {
                z_.next_out = reinterpret_cast<Bytef*>(buffer);
                z_.avail_out = sizeof buffer;
                ok_ = deflate(&z_, left == 0 ? Z_SYNC_FLUSH : Z_NO_FLUSH) != Z_STREAM_ERROR;
                out.append(buffer, sizeof buffer - z_.avail_out);
            } while (ok_ && z_.avail_out == 0);
        }
        return ok_ ? out : std::string();
    }

  private:
    z_stream z_{};
    bool ok_ = false;
};

// A dotted address of 127.0.0.0/8: the stand-in never listens beyond this machine.
bool IsLoopback(const std::string& host) {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

bool AllDigits(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The answer of a correct login for each account state.
std::string AnswerOfState(const std::string& state) {
    if (state == "ok")
        return "0";
    if (state == "verify")
        return "1";
    if (state == "disabled")
        return "-10";
    return state;  // "ip", "mac", "PermitTime" and any other text as it stands
}
}  // namespace

// A missing parameter and one sent empty look the same to the caller.
std::string RequestRecord::Param(const std::string& key) const {
    auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

namespace {
// Gives two lower-case hex digits a byte, so MD5 yields 32 characters and SHA-256 yields 64. The
// case matters because Login compares digests as plain strings.
std::string DigestHex(const std::string& bytes, const EVP_MD* type) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, type, nullptr);
    std::string hex;
    char buf[3];
    for (unsigned int i = 0; i < len; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        hex += buf;
    }
    return hex;
}
}  // namespace

std::string CrmServer::Md5Hex(const std::string& text) {
    return DigestHex(text, EVP_md5());
}

std::string CrmServer::Sha256Hex(const std::string& bytes) {
    return DigestHex(bytes, EVP_sha256());
}

// XORs the text with the key, repeated as often as needed, and writes each byte as two hex digits:
// "1" (0x31) with key "a" (0x61) gives "50". An empty key gives an empty result, which also keeps
// the modulo from dividing by zero.
std::string CrmServer::ScrambleHex(const std::string& text, const std::string& key) {
    std::string hex;
    char buf[3];
    for (size_t i = 0; i < text.size() && !key.empty(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x",
                      static_cast<unsigned>(static_cast<unsigned char>(text[i]) ^
                                            static_cast<unsigned char>(key[i % key.size()])));
        hex += buf;
    }
    return hex;
}

// Undoes ScrambleHex, since XOR with the same key restores the byte. An odd last digit is ignored,
// and a pair that sscanf cannot read ends the loop with what was decoded so far; CheckTimeKey then
// judges whether that is enough.
std::string CrmServer::UnscrambleHex(const std::string& hex, const std::string& key) {
    std::string out;
    if (key.empty())
        return out;
    for (size_t j = 0; 2 * j + 1 < hex.size(); ++j) {
        unsigned v = 0;
        if (std::sscanf(hex.substr(2 * j, 2).c_str(), "%2x", &v) != 1)
            break;
        out += static_cast<char>(v ^ static_cast<unsigned char>(key[j % key.size()]));
    }
    return out;
}

CrmServer::CrmServer(CrmOptions options)
    : options_(std::move(options)),
      slowMs_(options_.slowMs),
      legacyAnswers_(options_.legacyAnswers),
      streaming_(options_.streaming) {
    if (options_.https)
        server_ = std::make_unique<httplib::SSLServer>(options_.certFile.c_str(), options_.keyFile.c_str());
    else
        server_ = std::make_unique<httplib::Server>();
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        Delay();
        return Redirect(req, res) || Stream(req, res) ? httplib::Server::HandlerResponse::Handled
                                                      : httplib::Server::HandlerResponse::Unhandled;
    });
    server_->set_post_routing_handler(
        [this](const httplib::Request&, httplib::Response& res) { LegacyAnswer(res); });
    RegisterSessionPages();
    RegisterWorkspacePages(*this);
}

// The listening thread and the handlers use this object, so they must have ended before its
// members are destroyed.
CrmServer::~CrmServer() {
    Stop();
}

bool CrmServer::Start(int port) {
    if (!server_->is_valid() || !IsLoopback(options_.host))
        return false;
    if (port == 0) {
        port_ = server_->bind_to_any_port(options_.host);
        if (port_ <= 0)
            return false;
    } else {
        if (!server_->bind_to_port(options_.host, port))
            return false;
        port_ = port;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop() that comes before the loop runs would be lost and the join would hang.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return server_->is_running();
}

void CrmServer::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Must come before the join: a request still waiting in Delay would keep the server from
    // finishing. The flag is set under the mutex so that a waiter about to sleep cannot miss it.
    silentCv_.notify_all();
    if (server_)
        server_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string CrmServer::BaseUrl() const {
    return std::string(options_.https ? "https" : "http") + "://" + options_.host + ":" +
           std::to_string(port_) + "/";
}

// Adding a name again replaces the account, but a digest stored by SetPassword still takes
// precedence over the new password.
void CrmServer::AddAccount(Account a) {
    std::lock_guard lock(mutex_);
    accounts_[a.account] = std::move(a);
}

void CrmServer::SetAccountState(const std::string& account, const std::string& state) {
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(account);
    if (it != accounts_.end())
        it->second.state = state;
}

std::optional<Account> CrmServer::FindAccount(const std::string& account) const {
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(account);
    if (it == accounts_.end())
        return std::nullopt;
    return it->second;
}

// A digest set through the password page wins over the account's original password. Otherwise MD5
// is applied twice, the second time to the 32 hex characters and not to the 16 raw bytes. Login
// repeats this lookup while it holds mutex_ itself, so the two must stay in step.
std::string CrmServer::PasswordDigestOf(const std::string& account) const {
    std::lock_guard lock(mutex_);
    auto changed = passwordDigests_.find(account);
    if (changed != passwordDigests_.end())
        return changed->second;
    auto it = accounts_.find(account);
    return it == accounts_.end() ? std::string() : Md5Hex(Md5Hex(it->second.password));
}

void CrmServer::SetNewestVersion(const std::string& v) {
    std::lock_guard lock(mutex_);
    options_.newestVersion = v;
}

void CrmServer::SetOtherDtm(const std::string& text) {
    std::lock_guard lock(mutex_);
    options_.otherDtm = text;
}

// Affects requests that have not begun their delay yet; one already waiting keeps its old length.
void CrmServer::SetSlowMs(int ms) {
    std::lock_guard lock(mutex_);
    slowMs_ = ms;
}

void CrmServer::SetSilent(bool silent) {
    {
        std::lock_guard lock(mutex_);
        silent_ = silent;
    }
    silentCv_.notify_all();
}

std::vector<RequestRecord> CrmServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RequestRecord> CrmServer::RequestsTo(const std::string& path) const {
    std::vector<RequestRecord> out;
    // Requests returns a copy that lives until the loop ends, so its elements can be moved out
    // without touching the server's own record.
    for (RequestRecord& r : Requests())
        if (r.path == path)
            out.push_back(std::move(r));
    return out;
}

void CrmServer::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void CrmServer::Record(const httplib::Request& req) {
    RequestRecord r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    for (const auto& [k, v] : req.params)
        r.params.emplace(k, v);
    r.cookie = req.get_header_value("Cookie");
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(r));
}

// Both waits release the mutex, so other requests can still be recorded and settings changed
// meanwhile. A request held by silent mode then serves the slow delay on top, and stopping cuts
// both short.
void CrmServer::Delay() {
    std::unique_lock lock(mutex_);
    silentCv_.wait(lock, [this] { return !silent_ || stopping_; });
    if (slowMs_ > 0)
        silentCv_.wait_for(lock, std::chrono::milliseconds(slowMs_), [this] { return stopping_; });
}

void CrmServer::SetLegacyAnswers(bool legacy) {
    std::lock_guard lock(mutex_);
    legacyAnswers_ = legacy;
}

void CrmServer::SetStreaming(const std::string& path, Streaming mode) {
    std::lock_guard lock(mutex_);
    streaming_[path] = mode;
}

void CrmServer::SetRedirect(const std::string& path, const std::string& targetBase) {
    std::lock_guard lock(mutex_);
    if (targetBase.empty())
        redirects_.erase(path);
    else
        redirects_[path] = targetBase;
}

bool CrmServer::Redirect(const httplib::Request& req, httplib::Response& res) {
    std::string target;
    {
        std::lock_guard lock(mutex_);
        const auto it = redirects_.find(req.path);
        if (it == redirects_.end())
            return false;
        target = it->second + req.target;
    }
    res.set_redirect(target);
    return true;
}

bool CrmServer::Stream(const httplib::Request& req, httplib::Response& res) {
    Streaming mode = Streaming::Normal;
    {
        std::lock_guard lock(mutex_);
        const auto it = streaming_.find(req.path);
        if (it != streaming_.end())
            mode = it->second;
    }
    if (mode == Streaming::Normal)
        return false;
    if (mode == Streaming::GzipBomb) {
        StreamGzipBomb(res);
        return true;
    }
    // Ends when the client goes away (the write fails) or the server stops. Not a text type, so
    // httplib sends every byte as it is (a compressed trickle would hold its bytes back).
    res.set_chunked_content_provider(
        "application/octet-stream", [this, mode](size_t, httplib::DataSink& sink) {
            static const std::string block(64 * 1024, '7');
            const size_t n = mode == Streaming::Endless ? block.size() : 1;
            if (!sink.write(block.data(), n))
                return false;
            bytesStreamed_ += n;
            std::unique_lock lock(mutex_);
            if (mode == Streaming::Trickle)
                silentCv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; });
            return !stopping_;
        });
    return true;
}

// Zeros deflated as they are asked for: about 1 KiB on the wire for every MiB the client inflates.
void CrmServer::StreamGzipBomb(httplib::Response& res) {
    auto zip = std::make_shared<GzipStream>();
    res.set_header("Content-Encoding", "gzip");
    // Not a text type: httplib would compress it a second time for a client that takes gzip.
    res.set_chunked_content_provider("application/octet-stream",
                                     [this, zip](size_t, httplib::DataSink& sink) {
                                         const std::string piece = zip->Zeros(1024 * 1024);
                                         if (piece.empty() || !sink.write(piece.data(), piece.size()))
                                             return false;
                                         bytesStreamed_ += piece.size();
                                         std::lock_guard lock(mutex_);
                                         return !stopping_;
                                     });
}

void CrmServer::LegacyAnswer(httplib::Response& res) const {
    {
        std::lock_guard lock(mutex_);
        if (!legacyAnswers_)
            return;
    }
    // True for any type that does not begin with text/plain; the prefix test lets the charset part
    // follow.
    if (res.get_header_value("Content-Type").rfind("text/plain", 0) != 0)
        return;
    res.set_content(Utf8ToGbk(res.body), "text/plain");
    // The length was counted on the UTF-8 body already, and is not counted again.
    res.headers.erase("Content-Length");
    res.set_header("Content-Length", std::to_string(res.body.size()));
}

std::string CrmServer::SessionCookieOf(const httplib::Request& req) const {
    const std::string cookies = req.get_header_value("Cookie");
    const std::string key = std::string(kSessionCookie) + "=";
    size_t pos = 0;
    while ((pos = cookies.find(key, pos)) != std::string::npos) {
        // The name counts only at the start of the header or after a space or semicolon, so
        // "XQ5SESSID=1; Q5SESSID=s2" gives s2.
        if (pos == 0 || cookies[pos - 1] == ' ' || cookies[pos - 1] == ';') {
            const size_t start = pos + key.size();
            // For the last cookie find returns npos; the length is then still larger than the
            // rest, and substr stops at the end of the string.
            return cookies.substr(start, cookies.find(';', start) - start);
        }
        pos += key.size();
    }
    return {};
}

std::optional<SessionInfo> CrmServer::SessionOf(const httplib::Request& req) const {
    const std::string sid = SessionCookieOf(req);
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sid);
    if (sid.empty() || it == sessions_.end())
        return std::nullopt;
    return it->second;
}

// A key is ScrambleHex(hhnnss + RequestKey + suffix, RequestKey).
bool CrmServer::CheckTimeKey(const std::string& key, const std::string& suffix, std::string* rest) const {
    // Read without the lock: unlike newestVersion and otherDtm, the request key has no setter here
    // that changes it.
    const std::string& rk = options_.requestKey;
    const std::string plain = UnscrambleHex(key, rk);
    // The size is tested first because substr throws when it starts beyond the end. With a
    // 6-character key at least 12 characters are needed, and whatever follows them is the suffix.
    if (plain.size() < 6 + rk.size() || !AllDigits(plain.substr(0, 6)) || plain.substr(6, rk.size()) != rk)
        return false;
    // Filled before the suffix is compared, so a caller can pass an empty suffix, accept any
    // remainder and read it here. SetPassword gets the account name this way.
    if (rest)
        *rest = plain.substr(6 + rk.size());
    return suffix.empty() || plain.substr(6 + rk.size()) == suffix;
}

std::string CrmServer::RegisterCode(const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("action") != "set")
        return "error";
    const std::string code = req.get_param_value("code");
    // The code appears twice, in the open and inside the key, and both must agree.
    if (code.size() != 4 || !AllDigits(code) || !CheckTimeKey(req.get_param_value("key"), code, nullptr))
        return "error";
    std::string sid = SessionCookieOf(req);
    std::lock_guard lock(mutex_);
    // A client that already sends a cookie keeps its id, and its new code replaces the previous
    // one. Otherwise the counter makes the id unique: the first is "s1" followed by 16 hex digits.
    // Login finds the code only if the client sends this cookie back.
    if (sid.empty()) {
        const std::string n = std::to_string(++sessionCounter_);
        sid = "s" + n + Md5Hex(n + code).substr(0, 16);
        res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + sid + "; Path=/");
    }
    codes_[sid] = code;
    return "ok";
}

// The order of the checks decides the answer: signature, code, account, lock-out, password and
// last the account's state. A wrong code is therefore reported as "-4" even for an unknown
// account.
std::string CrmServer::Login(const httplib::Request& req) {
    const std::string account = req.get_param_value("account");
    const std::string code = req.get_param_value("validate");
    const std::string mac = req.get_param_value("_");
    const std::string rnd = req.get_param_value("rnd");
    // The signature covers the values joined in exactly this order with no separators, so the
    // client must build the same string.
    if (req.get_param_value("sign") != Md5Hex(rnd + account + code + mac + options_.requestKey))
        return "errsign";
    const std::string sid = SessionCookieOf(req);
    std::lock_guard lock(mutex_);
    auto code_it = codes_.find(sid);
    if (code.empty() || code_it == codes_.end() || code_it->second != code)
        return "-4";
    auto it = accounts_.find(account);
    if (it == accounts_.end())
        return "-302";
    // The first attempt creates the count at zero; the reference lets the lines below update it in
    // place.
    int& wrong = wrongPasswords_[account];
    if (wrong >= options_.wrongPasswordLimit)
        return "errnum5";
    auto changed = passwordDigests_.find(account);
    const std::string expected =
        changed != passwordDigests_.end() ? changed->second : Md5Hex(Md5Hex(it->second.password));
    if (req.get_param_value("userpwd") != expected) {
        // With a limit of 3, two wrong passwords answer "-303" and the third "errnum5". From then
        // on the check above answers "errnum5" even for the right password.
        return ++wrong >= options_.wrongPasswordLimit ? "errnum5" : "-303";
    }
    // A right password clears the count even when the account's state then refuses the login.
    wrong = 0;
    const std::string answer = AnswerOfState(it->second.state);
    // These are the answers of "ok" and "verify". Any other answer opens no session and leaves the
    // code usable for another try.
    if (answer == "0" || answer == "1") {
        codes_.erase(code_it);  // a code signs in once
        sessions_[sid] = SessionInfo{account};
    }
    return answer;
}

std::string CrmServer::SetPassword(const httplib::Request& req) {
    if (req.get_param_value("action") != "setpasswd")
        return "error: action";
    const auto signedIn = SessionOf(req);
    if (!signedIn)
        return "error: not signed in";
    std::string account;
    if (!CheckTimeKey(req.get_param_value("key"), "", &account))
        return "error: key";
    const std::string digest = req.get_param_value("newpasswd");
    // 32 is the length of an MD5 digest in hex. The value is stored as sent, and Login compares it
    // with userpwd character by character.
    if (digest.size() != 32)
        return "error: password";
    // Taken only now because SessionOf locks the same mutex itself.
    std::lock_guard lock(mutex_);
    // The key names the account in lower case, as the client keeps it.
    for (auto& [name, a] : accounts_) {
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Both the name from the key and the account of the session must match, so a session can
        // change its own password only.
        if (lower == account && name == signedIn->account) {
            passwordDigests_[name] = digest;
            return "ok";
        }
    }
    return "error: account";
}

void CrmServer::RegisterSessionPages() {
    httplib::Server& s = *server_;
    s.Get("/inc/validate2.php",
          [this](const httplib::Request& req, httplib::Response& res) { Text(res, RegisterCode(req, res)); });
    s.Get("/system/login_server.php",
          [this](const httplib::Request& req, httplib::Response& res) { Text(res, Login(req)); });
    s.Get("/system/inc/ini/other.dtm", [this](const httplib::Request&, httplib::Response& res) {
        // Held while the text is copied into the response, since SetOtherDtm may replace it from
        // another thread.
        std::lock_guard lock(mutex_);
        Text(res, options_.otherDtm);
    });
    s.Get("/system/adminuser/password_set.php",
          [this](const httplib::Request& req, httplib::Response& res) { Text(res, SetPassword(req)); });
    s.Get("/upgrade/q5.php", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        Text(res, options_.newestVersion);
    });
    // Without an upgrade file the two download paths are not registered at all, while
    // /upgrade/q5.php still answers.
    if (!options_.upgradeFile.empty()) {
        // Read once at set-up: the download is the file as it was when the server started.
        std::ifstream in(options_.upgradeFile, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // Shared so that copies of the handler refer to one buffer instead of duplicating the
        // program.
        auto program = std::make_shared<std::string>(bytes.str());
        // The line layout of sha256sum: the digest, two spaces and the file name.
        const std::string sum = Sha256Hex(*program) + "  q5\n";
        s.Get("/upgrade/q5", [program](const httplib::Request&, httplib::Response& res) {
            res.set_content(*program, "application/octet-stream");
        });
        s.Get("/upgrade/q5.sha256",
              [sum](const httplib::Request&, httplib::Response& res) { Text(res, sum); });
    }
    s.Get("/system/logout.php", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string sid = SessionCookieOf(req);
        std::lock_guard lock(mutex_);
        // An absent or unknown id erases nothing, and the answer is "ok" all the same.
        sessions_.erase(sid);
        Text(res, "ok");
    });
}

}  // namespace crm
