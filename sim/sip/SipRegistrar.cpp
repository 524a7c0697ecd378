/*
 * Runs Kamailio as a child process on loopback and controls it with signals. Start writes the
 * configuration from the current users, phones and TLS identity, spawns the program and polls its
 * port until a connection opens; what it prints goes to the file that Log reads back. pid_ ties
 * the methods together: above 0 a child is there to be signalled, -1 means none. The child leads a
 * process group of its own, so Stop, Freeze and Thaw signal -pid_ and reach its workers too. New
 * users, phones or certificates count only after Stop and another Start.
 */
#include "sim/sip/SipRegistrar.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim/sip/SipPeer.h"

extern char** environ;

namespace sipsim {

namespace {

using namespace std::chrono_literals;

constexpr const char* kKamailio = "/usr/sbin/kamailio";

bool Accepts(int port) {
    const int fd = ConnectLoopback(port);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// Registrar with digest authentication against a table filled at start-up; an unknown user is
// answered 404, user 8403 is forbidden, 8503 finds the service unavailable and a call to 8603 is
// declined (603). A call to a fixed phone goes to its address; everything else is relayed to where
// its user registered. New calls and BYEs are logged with their Call-ID.
constexpr const char* kRouting = R"cfg(
request_route {
    if (!mf_process_maxfwd_header("10")) { sl_send_reply("483", "Too Many Hops"); exit; }
    if (is_method("INVITE") && has_totag()) {
        if (search_body("a=sendonly")) { xlog("L_NOTICE", "re-INVITE $ci sendonly\n"); }
        else if (search_body("a=inactive")) { xlog("L_NOTICE", "re-INVITE $ci inactive\n"); }
        else { xlog("L_NOTICE", "re-INVITE $ci sendrecv\n"); }
    }
    if (is_method("BYE")) { xlog("L_NOTICE", "BYE $ci\n"); }
    if (is_method("INVITE") && !has_totag()) {
        xlog("L_NOTICE", "INVITE from $fU to $rU over $proto\n");
        xlog("L_NOTICE", "new call $ci\n");
        if (search_body("RTP/SAVP")) { xlog("L_NOTICE", "INVITE from $fU offers RTP/SAVP\n"); }
        if (search_body("opus/48000")) { xlog("L_NOTICE", "INVITE from $fU offers opus\n"); }
    }
    if (is_method("OPTIONS") && !has_totag() && uri == myself) {
        xlog("L_NOTICE", "OPTIONS over $proto\n");
        sl_send_reply("200", "OK");
        exit;
    }
    if (has_totag()) {
        if (loose_route()) { t_relay(); exit; }
        if (is_method("ACK")) { if (t_check_trans()) { t_relay(); } exit; }
        sl_send_reply("404", "Not here");
        exit;
    }
    if (is_method("CANCEL")) { if (t_check_trans()) { t_relay(); } exit; }
    t_check_trans();
    if (is_method("REGISTER")) {
        if ($fU == "8403") { sl_send_reply("403", "Forbidden"); exit; }
        if ($fU == "8503") { sl_send_reply("503", "Service Unavailable"); exit; }
        if ($sht(users=>$fU) == $null) { sl_send_reply("404", "Not Found"); exit; }
        if (!pv_auth_check("$fd", "$sht(users=>$fU)", "0", "1")) { auth_challenge("$fd", "0"); exit; }
        if (!save("location")) { sl_reply_error(); }
        xlog("L_NOTICE", "registered $fU over $proto\n");
        exit;
    }
    if (is_method("INVITE") && $rU == "8603") { sl_send_reply("603", "Decline"); exit; }
    record_route();
    if ($sht(phones=>$rU) != $null) {
        $var(phone) = $sht(phones=>$rU);
        $du = "sip:" + $var(phone);
        xlog("L_NOTICE", "to the phone at $du\n");
        t_relay();
        exit;
    }
    if (!lookup("location")) { sl_send_reply("404", "Not Found"); exit; }
    t_relay();
}
)cfg";

}  // namespace

// The port is settled here once, so a restart comes back at the same address; with TLS the next
// number is used too, 5070 giving 5071.
SipRegistrar::SipRegistrar(std::filesystem::path folder, Users users, std::optional<TlsIdentity> tls,
                           int port)
    : folder_(std::move(folder)),
      users_(std::move(users)),
      tls_(std::move(tls)),
      port_(port > 0 ? port : FreeSipPort()) {
    std::filesystem::create_directories(folder_ / "run");
}

SipRegistrar::~SipRegistrar() {
    Stop();
}

void SipRegistrar::WriteConfig() const {
    std::ofstream out(folder_ / "kamailio.cfg", std::ios::trunc);
    // log_stderror matters to Log: Start sends stderr to the log file, and at debug=2 the L_NOTICE
    // lines of the routing script are written.
    out << "#!KAMAILIO\ndebug=2\nlog_stderror=yes\nchildren=1\nauto_aliases=no\n"
        << "listen=udp:127.0.0.1:" << port_ << "\nlisten=tcp:127.0.0.1:" << port_ << "\n"
        << "alias=\"127.0.0.1:" << port_ << "\"\n"
        << "mpath=\"/usr/lib/x86_64-linux-gnu/kamailio/modules/\"\n";
    if (tls_) {
        std::ofstream(folder_ / "tls.cfg", std::ios::trunc)
            << "[server:default]\nmethod = TLSv1.2+\nverify_certificate = no\nrequire_certificate = no\n"
            << "certificate = " << tls_->certificate.string() << "\nprivate_key = " << tls_->key.string()
            << "\n"
            << "[client:default]\nverify_certificate = no\nrequire_certificate = no\n";
        out << "enable_tls=yes\nlisten=tls:127.0.0.1:" << TlsPort() << "\nalias=\"127.0.0.1:" << TlsPort()
            << "\"\nloadmodule \"tls.so\"\nmodparam(\"tls\", \"config\", \"" << (folder_ / "tls.cfg").string()
            << "\")\n";
    }
    // The modules come before the modparam lines, as Kamailio takes a parameter only for a module
    // already loaded.
    for (const char* module : {"kex", "corex", "tm", "tmx", "sl", "rr", "pv", "maxfwd", "usrloc", "registrar",
                               "textops", "siputils", "xlog", "auth", "htable"})
        out << "loadmodule \"" << module << ".so\"\n";
    // size=4 is an exponent, 2^4 = 16 buckets, and no limit on the users. With db_mode 0
    // registrations live in memory alone, so a restart forgets them.
    out << "modparam(\"htable\", \"htable\", \"users=>size=4;\")\n"
        << "modparam(\"htable\", \"htable\", \"phones=>size=4;\")\n"
        << "modparam(\"usrloc\", \"db_mode\", 0)\n"
        << "modparam(\"registrar\", \"min_expires\", 1)\n"
        << "event_route[htable:mod-init] {\n";
    // Names and passwords are written as they are, so a password must hold no double quote. When a
    // user is listed twice, the later assignment wins.
    for (const auto& [user, password] : users_)
        out << "    $sht(users=>" << user << ") = \"" << password << "\";\n";
    for (const auto& [user, address] : phones_)
        out << "    $sht(phones=>" << user << ") = \"" << address << "\";\n";
    out << "}\n" << kRouting;
}

// When a child is already there this returns success without rewriting the configuration.
std::string SipRegistrar::Start() {
    if (pid_ > 0)
        return {};
    WriteConfig();
    // These strings must outlive the spawn: argv points into them.
    const std::string config = (folder_ / "kamailio.cfg").string();
    const std::string runFolder = (folder_ / "run").string();
    const std::string log = (folder_ / "kamailio.log").string();
    // -DD keeps the main process from detaching, so pid_ stays the process that waitpid can watch;
    // -E logs to stderr.
    char* argv[] = {const_cast<char*>(kKamailio),
                    const_cast<char*>("-DD"),
                    const_cast<char*>("-E"),
                    const_cast<char*>("-f"),
                    const_cast<char*>(config.c_str()),
                    const_cast<char*>("-Y"),
                    const_cast<char*>(runFolder.c_str()),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Appending keeps the log of earlier starts, so Log returns theirs as well. Stderr is joined
    // to it only afterwards, as the actions run in order.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its workers go with it (a group of its own), and it hears SIGTERM whatever the spawner blocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    // Group 0 means the child's own pid: for pid 4321 the group is 4321, and kill(-4321) reaches
    // them all.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    const int rc = posix_spawn(&pid_, kKamailio, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error instead of setting errno, and pid_ has no defined value after
    // a failure.
    if (rc != 0) {
        pid_ = -1;
        return std::string("kamailio did not start: ") + std::strerror(rc);
    }
    // Up to 400 rounds of 50 ms, about 20 s. An early exit is reaped here, so pid_ must be cleared
    // before anything could signal that number.
    for (int i = 0; i < 400 && !Accepts(port_); ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return "kamailio exited:\n" + Log();
        }
        std::this_thread::sleep_for(50ms);
    }
    if (!Accepts(port_)) {
        Stop();
        return "kamailio does not listen:\n" + Log();
    }
    return {};
}

// Reaping the main process comes before the wait for its workers: as a zombie it would keep the
// group in existence, and the probe below would go on succeeding.
void SipRegistrar::Stop() {
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGTERM);
    ::kill(-pid_, SIGCONT);  // a frozen one hears it too
    ::waitpid(pid_, nullptr, 0);
    // Workers may outlive the main process by a moment; the port must be free for a restart.
    bool workersLeft = true;
    // Signal 0 only asks whether the group exists. The workers are no children of this process, so
    // waitpid cannot wait for them; they get about 20 s.
    for (int i = 0; i < 400 && (workersLeft = ::kill(-pid_, 0) == 0); ++i)
        std::this_thread::sleep_for(50ms);
    // Only a group still there: a gone group's number may be another run's by now.
    if (workersLeft)
        ::kill(-pid_, SIGKILL);
    pid_ = -1;
}

// The sockets stay open while it is stopped, so peers get silence and not a refusal, and Running
// stays true.
void SipRegistrar::Freeze() {
    if (pid_ > 0)
        ::kill(-pid_, SIGSTOP);
}

void SipRegistrar::Thaw() {
    if (pid_ > 0)
        ::kill(-pid_, SIGCONT);
}

// A log that does not exist yet gives an empty string.
std::string SipRegistrar::Log() const {
    std::ifstream in(folder_ / "kamailio.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace sipsim
