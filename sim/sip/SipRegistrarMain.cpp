// sip-registrar: the call centre's registrar on loopback for the demo, Kamailio with a config of
// our own that asks every REGISTER for digest authentication. It prints
//   sip-registrar listening on 127.0.0.1:PORT      (UDP and TCP)
// and runs until SIGTERM or SIGINT, then ends Kamailio.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/sip/SipRegistrar.h"

namespace {

// Returns the code it is given, so main can leave with the help text in one statement: 0 for asked
// help, 2 for wrong arguments.
int Usage(FILE* to, int code) {
    std::fputs(
        "Usage: sip-registrar --folder DIR [--port PORT] --user NAME:PASSWORD [--user ...]\n"
        "  The call centre's registrar on 127.0.0.1 (Kamailio), asking for the users' passwords.\n"
        "  --folder DIR           its configuration and log (DIR/kamailio.log)\n"
        "  --port PORT            UDP and TCP port (default: a free one)\n"
        "  --user NAME:PASSWORD   a user it registers (digits and letters; the password without '\"')\n",
        to);
    return code;
}

// A name becomes a bare key in Kamailio's configuration, $sht(users=>NAME), where a bracket or a
// space would break the line.
bool IsPlainName(const std::string& name) {
    return !name.empty() &&
           name.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
               std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    int port = 0;
    sipsim::SipRegistrar::Users users;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "-h" || option == "--help")
            return Usage(stdout, 0);
        const bool known = option == "--folder" || option == "--port" || option == "--user";
        if (!known || i + 1 >= argc) {
            std::fprintf(stderr, "sip-registrar: %s %s\n", known ? "no value for" : "unknown option",
                         option.c_str());
            return Usage(stderr, 2);
        }
        // Takes the value along with its option, even one that begins with dashes.
        const std::string value = argv[++i];
        if (option == "--folder") {
            folder = value;
        } else if (option == "--port") {
            // Text that is no number gives 0, which leaves the choice of port to the registrar.
            port = std::atoi(value.c_str());
        } else if (option == "--user" && value.find(':') != std::string::npos) {
            // Splits at the first colon, so a password may contain more: 1001:a:b is user 1001
            // with password a:b.
            const std::string name = value.substr(0, value.find(':'));
            const std::string password = value.substr(value.find(':') + 1);
            // The password is put between double quotes in the configuration, and one inside it
            // would end the string.
            if (!IsPlainName(name) || password.empty() || password.find('"') != std::string::npos)
                return Usage(stderr, 2);
            users.emplace_back(name, password);
        } else {
            std::fprintf(stderr, "sip-registrar: --user takes NAME:PASSWORD\n");
            return Usage(stderr, 2);
        }
    }
    if (folder.empty() || users.empty()) {
        std::fprintf(stderr, "sip-registrar: --folder and --user are needed\n");
        return Usage(stderr, 2);
    }

    // Blocked before the start, so that a signal arriving while Kamailio comes up stays pending
    // for sigwait and does not end this process with the child left behind.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    sipsim::SipRegistrar registrar(folder, users, std::nullopt, port);
    if (const std::string problem = registrar.Start(); !problem.empty()) {
        std::fprintf(stderr, "sip-registrar: %s\n", problem.c_str());
        return 1;
    }
    std::printf("sip-registrar listening on %s\n", registrar.Address().c_str());
    // Into a pipe stdout is buffered in full, and a reader waiting for this line would not get it.
    std::fflush(stdout);
    int signal = 0;
    // Returning from main destroys the registrar, whose destructor stops Kamailio.
    sigwait(&stop, &signal);
    return 0;
}
