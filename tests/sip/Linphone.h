// linphonec (Debian's linphone-cli), Belledonne's SIP stack, as a far end on loopback beside the
// baresips: a config and home folder of its own, its sound into the null sink and from the null
// source of a PulseAudio of its own (a paced device: ALSA's null is not, and spins a core), its
// commands on standard input and every line it prints kept for the test to look for.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace q5sip::test {

class Linphone {
  public:
    struct Options {
        std::string user;
        std::string displayName;
        int port = 0;  // its SIP port; 0: a free one
        bool autoAnswer = false;
    };

    Linphone(std::filesystem::path folder, Options options);
    ~Linphone();
    Linphone(const Linphone&) = delete;
    Linphone& operator=(const Linphone&) = delete;

    // It registers nowhere: a registrar routes its user to its port (Registrar::Phones).
    int Port() const { return port_; }
    void Command(const std::string& line);
    // Whether it has printed a line holding `text` since the last line taken; takes that line.
    bool Said(const std::string& text);
    // Everything it printed.
    std::string Output();

  private:
    void StartSoundServer();
    void Read();

    std::filesystem::path folder_;
    Options options_;
    int port_;
    pid_t sound_ = -1;
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    size_t taken_ = 0;
    std::thread reader_;
};

}  // namespace q5sip::test
