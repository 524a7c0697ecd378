#include "tests/sip/Registrar.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "sim/sip/SipPeer.h"

extern char** environ;

namespace q5sip::test {

namespace {

using namespace std::chrono_literals;

// An absolute path, because posix_spawn, unlike posix_spawnp, does not search PATH.
constexpr const char* kKamailio = "/usr/sbin/kamailio";

bool Accepts(int port) {
    const int fd = sipsim::ConnectLoopback(port);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// Registrar with digest authentication against a table filled at start-up; an unknown user is
// answered 404, user 8403 is forbidden and 8503 finds the service unavailable. Everything else
// is relayed to where its user registered.
constexpr const char* kRouting = R"cfg(
request_route {
    if (!mf_process_maxfwd_header("10")) { sl_send_reply("483", "Too Many Hops"); exit; }
    if (is_method("INVITE") && has_totag()) {
        if (search_body("a=sendonly")) { xlog("L_NOTICE", "re-INVITE $ci sendonly\n"); }
        else if (search_body("a=inactive")) { xlog("L_NOTICE", "re-INVITE $ci inactive\n"); }
        else { xlog("L_NOTICE", "re-INVITE $ci sendrecv\n"); }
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
        xlog("L_NOTICE", "registered $fU\n");
        exit;
    }
    record_route();
    if (!lookup("location")) { sl_send_reply("404", "Not Found"); exit; }
    t_relay();
}
)cfg";

}  // namespace

Registrar::Registrar(std::filesystem::path folder, Users users)
    : folder_(std::move(folder)), users_(std::move(users)), port_(sipsim::FreeSipPort()) {
    std::filesystem::create_directories(folder_ / "run");
    Start();
}

Registrar::~Registrar() {
    Stop();
}

void Registrar::WriteConfig() const {
    std::ofstream out(folder_ / "kamailio.cfg", std::ios::trunc);
    out << "#!KAMAILIO\ndebug=2\nlog_stderror=yes\nchildren=1\nauto_aliases=no\n"
        << "listen=udp:127.0.0.1:" << port_ << "\nlisten=tcp:127.0.0.1:" << port_ << "\n"
        << "alias=\"127.0.0.1:" << port_ << "\"\n"
        << "mpath=\"/usr/lib/x86_64-linux-gnu/kamailio/modules/\"\n";
    for (const char* module : {"kex", "corex", "tm", "tmx", "sl", "rr", "pv", "maxfwd", "usrloc", "registrar",
                               "textops", "siputils", "xlog", "auth", "htable"})
        out << "loadmodule \"" << module << ".so\"\n";
    // The htable size is an exponent: 4 gives 2^4 = 16 slots, not a limit of four users. With
    // db_mode 0 registrations live in memory only, so phones must register again after a restart.
    out << "modparam(\"htable\", \"htable\", \"users=>size=4;\")\n"
        << "modparam(\"usrloc\", \"db_mode\", 0)\n"
        << "modparam(\"registrar\", \"min_expires\", 1)\n"
        << "event_route[htable:mod-init] {\n";
    // A pair {8001, pw} becomes $sht(users=>8001) = "pw"; and the REGISTER branch of kRouting
    // looks it up by the From user. Passwords stay in plain text, as the "0" flag of pv_auth_check
    // expects.
    for (const auto& [user, password] : users_)
        out << "    $sht(users=>" << user << ") = \"" << password << "\";\n";
    out << "}\n" << kRouting;
}

void Registrar::Start() {
    if (pid_ > 0)
        return;
    WriteConfig();
    // Named strings, because argv keeps only their pointers and they must live until posix_spawn
    // returns.
    const std::string config = (folder_ / "kamailio.cfg").string();
    const std::string runFolder = (folder_ / "run").string();
    const std::string log = (folder_ / "kamailio.log").string();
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
    // Appending keeps the output of earlier runs, so after a restart Log() returns both.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Must follow the open of descriptor 1, since file actions run in the order they were added.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);  // its workers go with it
    // Group 0 means a new group numbered like the child's own pid, which is what lets Stop address
    // everyone as -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
    const int rc = posix_spawn(&pid_, kKamailio, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Checked after the clean-up because a failing ASSERT returns from Start at once. It does not
    // leave the caller, so a test must look for the fatal failure itself.
    ASSERT_EQ(rc, 0) << "kamailio";
    // At most 400 tries 50 ms apart, about 20 seconds.
    for (int i = 0; i < 400 && !Accepts(port_); ++i) {
        // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has exited, so a
        // rejected configuration fails at once with the log instead of using up the wait.
        ASSERT_NE(::waitpid(pid_, nullptr, WNOHANG), pid_) << "kamailio exited:\n" << Log();
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(Accepts(port_)) << "kamailio listens:\n" << Log();
}

void Registrar::Stop() {
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    // Workers may outlive the main process by a moment; the port must be free for a restart.
    bool workersLeft = true;
    // Signal 0 only tests whether the group still has members. The main process has been reaped by
    // now, so success means workers remain; the wait ends after about 20 seconds.
    for (int i = 0; i < 400 && (workersLeft = ::kill(-pid_, 0) == 0); ++i)
        std::this_thread::sleep_for(50ms);
    // Only a group still there: a gone group's number may be another run's by now.
    if (workersLeft)
        ::kill(-pid_, SIGKILL);
    // Lets a later Start spawn again on the same port.
    pid_ = -1;
}

// Reads the whole file on each call; a log that does not exist yet gives an empty string.
std::string Registrar::Log() const {
    std::ifstream in(folder_ / "kamailio.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace q5sip::test
