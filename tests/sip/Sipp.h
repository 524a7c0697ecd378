// SIPp (Debian's sip-tester) as a raw SIP peer on 127.0.0.1: it plays one scenario of
// tests/sip/scenarios once, as a caller (towards `remote`) or as the called end, and fails on any
// message the scenario does not expect.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace q5sip::test {

class Sipp {
  public:
    // A copy of scenario `name` in `folder` with each @KEY@ of `values` written in; its path.
    static std::string Written(const std::filesystem::path& folder, const std::string& name,
                               const std::map<std::string, std::string>& values);

    struct Options {
        std::string scenario;  // file name in tests/sip/scenarios, or an absolute path
        std::string remote;    // host:port it calls; empty: it waits to be called
        std::vector<std::pair<std::string, std::string>> keys;  // [key] of the scenario
        int pauseMs = 0;                                        // what <pause/> waits
        int port = 0;                                           // its SIP port; 0: a free one
    };

    Sipp(std::filesystem::path folder, Options options);
    ~Sipp();  // ends it if it still runs
    Sipp(const Sipp&) = delete;
    Sipp& operator=(const Sipp&) = delete;

    int Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Whether it has finished; then Succeeded says how.
    bool Done();
    bool Succeeded() const { return status_ == 0; }
    // What it sent and received, and its errors.
    std::string Log() const;

  private:
    std::filesystem::path folder_;
    int port_;
    pid_t pid_ = -1;
    int status_ = -1;
};

}  // namespace q5sip::test
