// The agent's baresip folder: its config (written before each start, no account and so no
// password in it), the folder of modules it loads (the system's and our control module), its log,
// and the SIP address it is to listen at.
#pragma once

#include <optional>
#include <string>

#include "sip/Baresip.h"

namespace q5sip {

// Where the agent's control socket is, in the child: the config tells q5ctrl.
inline constexpr int kControlFd = 3;

// Writes config, accounts, contacts and modules/ into config.folder (mode 0700) for an agent that
// listens at `listen`; false when the folder cannot be written.
bool WriteAgentFolder(const BaresipConfig& config, const std::string& listen);

std::string AgentLogPath(const BaresipConfig& config);
// The first line of the agent's log that says what failed ("net: eth9: could not get IPv4 address
// (No such device)", a module that cannot be opened): the cause, before what failed with it. ""
// when it says nothing of the kind.
std::string LoggedFailure(const BaresipConfig& config);

struct ListenChoice {
    std::optional<std::string> listen;  // none: the start cannot go on
    std::string note;                   // why not, or what was chosen instead
};
// config.sipListen when its ports (UDP and TCP, and the next for TLS) are free; else free ports on
// the same address when config.anyPortIfTaken allows it.
ListenChoice ChooseListen(const BaresipConfig& config);
// The same address with ports of the system's choosing: "0.0.0.0:5060" -> "0.0.0.0:0".
std::string WithFreePorts(const std::string& listen);

}  // namespace q5sip
