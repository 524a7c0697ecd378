// Text control port of the stand-in CTI server: one command line in, one reply line out ("ok ..." or
// "error ..."). The grammar is in sim/cti/README.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sim/cti/CtiServer.h"

namespace q5::sim {

// Runs one command line against the server and gives the reply line (without line end).
std::string ExecuteCommand(CtiServer& server, std::string_view line);

// Listens on 127.0.0.1; every connection may send any number of lines.
class ControlPort {
  public:
    explicit ControlPort(CtiServer& server);
    ~ControlPort();
    ControlPort(const ControlPort&) = delete;
    ControlPort& operator=(const ControlPort&) = delete;

    SimResult Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace q5::sim
