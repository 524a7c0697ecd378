// A SIP registrar for tests: Kamailio on 127.0.0.1 (UDP and TCP) with a config of our own, users
// and passwords from the test, no database. It relays calls between registered users and notes
// the media direction of every re-INVITE in its log, so a test can see what the far end was sent.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace q5sip::test {

class Registrar {
  public:
    using Users = std::vector<std::pair<std::string, std::string>>;  // user, password

    Registrar(std::filesystem::path folder, Users users);
    ~Registrar();
    Registrar(const Registrar&) = delete;
    Registrar& operator=(const Registrar&) = delete;

    // Start waits until it takes connections; Stop until it has gone. Both keep the port.
    void Start();
    void Stop();
    bool Running() const { return pid_ > 0; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Its log so far.
    std::string Log() const;

  private:
    void WriteConfig() const;

    std::filesystem::path folder_;
    Users users_;
    int port_;
    pid_t pid_ = -1;
};

}  // namespace q5sip::test
