#include "sip/AgentFolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace q5sip {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSystemModules = "/usr/lib/baresip/modules";

// What the agent loads from baresip's own modules, in order ("module_app" ones are the
// applications, started last).
struct ModuleLine {
    const char* keyword;
    const char* file;
};
constexpr ModuleLine kModuleLines[] = {
    {"module", "g711.so"},   {"module", "alsa.so"},     {"module", "aufile.so"},
    {"module", "ausine.so"}, {"module", "aubridge.so"}, {"module_app", "menu.so"},
};
constexpr const char* kControlModuleFile = "q5ctrl.so";
// Loaded as a plain module, so before the applications (menu): its event handler runs first.
constexpr const char* kCallModuleFile = "q5call.so";

// baresip takes modules from one folder: ours holds links to the system's and to our own.
bool LinkModules(const BaresipConfig& config, const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (!fs::create_directories(folder, ec))
        return false;
    for (const ModuleLine& line : kModuleLines) {
        if (fs::create_symlink(fs::path(kSystemModules) / line.file, folder / line.file, ec); ec)
            return false;
    }
    for (const std::string& module : config.modules) {
        if (fs::exists(folder / module))
            continue;  // G.711 is among the agent's own already
        if (fs::create_symlink(fs::path(kSystemModules) / module, folder / module, ec); ec)
            return false;
    }
    fs::create_symlink(config.controlModule, folder / kControlModuleFile, ec);
    if (!ec && !config.callModule.empty())
        fs::create_symlink(config.callModule, folder / kCallModuleFile, ec);
    return !ec;
}

struct Address {
    std::string host;
    int port = 0;
};

std::optional<Address> ParseAddress(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return std::nullopt;
    try {
        size_t used = 0;
        const int port = std::stoi(text.substr(colon + 1), &used);
        if (used != text.size() - colon - 1 || port < 0 || port > 65534)
            return std::nullopt;
        return Address{text.substr(0, colon), port};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Whether something else holds the port; anything else wrong with the address is baresip's to
// find and say (a name to resolve, an address not of this computer).
bool Taken(int type, const std::string& host, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
        return false;
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const bool taken =
        fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 && errno == EADDRINUSE;
    if (fd >= 0)
        ::close(fd);
    return taken;
}

// baresip takes the SIP port for UDP and TCP and the next one for TLS.
bool PortsTaken(const Address& address) {
    return address.port != 0 &&
           (Taken(SOCK_DGRAM, address.host, address.port) || Taken(SOCK_STREAM, address.host, address.port) ||
            Taken(SOCK_STREAM, address.host, address.port + 1));
}

std::string WithoutColours(const std::string& line) {
    std::string plain;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b') {
            while (i < line.size() && line[i] != 'm')
                ++i;
            continue;
        }
        plain += line[i];
    }
    return plain;
}

}  // namespace

bool WriteAgentFolder(const BaresipConfig& config, const std::string& listen) {
    const fs::path folder = config.folder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    if (!LinkModules(config, folder / "modules"))
        return false;
    std::ofstream out(folder / "config", std::ios::trunc);
    out << "poll_method epoll\n"
        << "sip_listen " << listen << "\n"
        << "audio_player " << config.audioPlayer << "\n"
        << "audio_alert " << (config.audioAlert.empty() ? config.audioPlayer : config.audioAlert) << "\n"
        << "audio_source " << config.audioSource << "\n"
        << "module_path " << (folder / "modules").string() << "\n"
        << (config.netInterface.empty() ? "" : "net_interface " + config.netInterface + "\n");
    if (!config.callModule.empty())
        out << "module " << kCallModuleFile << "\n";
    for (const ModuleLine& line : kModuleLines)
        out << line.keyword << " " << line.file << "\n";
    for (const std::string& module : config.modules) {
        const bool own = std::any_of(std::begin(kModuleLines), std::end(kModuleLines),
                                     [&module](const ModuleLine& line) { return module == line.file; });
        if (!own)
            out << "module " << module << "\n";
    }
    out << "module_app " << kControlModuleFile << "\n"
        << "q5ctrl_fd " << kControlFd << "\n"
        << "q5ctrl_origin " << (config.callsOnlyFromRegistrar ? "registrar" : "any") << "\n";
    // The user agent is made at login (uanew): no account, and so no password, on disk.
    std::ofstream(folder / "accounts", std::ios::trunc);
    std::ofstream(folder / "contacts", std::ios::trunc);
    return static_cast<bool>(out);
}

std::string AgentLogPath(const BaresipConfig& config) {
    return (fs::path(config.folder) / "baresip.log").string();
}

std::string LoggedFailure(const BaresipConfig& config) {
    std::ifstream in(AgentLogPath(config), std::ios::binary);
    std::string line;
    // A start that failed failed early: what follows is not read.
    for (int lines = 0; lines < 200 && std::getline(in, line); ++lines) {
        line = WithoutColours(line);
        for (const char* says : {"could not", "cannot", "failed", "rror"}) {
            if (line.find(says) != std::string::npos)
                return line.substr(0, 300);
        }
    }
    return {};
}

ListenChoice ChooseListen(const BaresipConfig& config) {
    const std::optional<Address> address = ParseAddress(config.sipListen);
    if (!address)
        return {std::nullopt, "the SIP address '" + config.sipListen + "' is no host:port ([sip] Listen)"};
    if (!PortsTaken(*address))
        return {config.sipListen, ""};
    const std::string taken = "the SIP port " + std::to_string(address->port) + " (" + config.sipListen +
                              ", and the next port for TLS) is in use: another program or another agent's "
                              "phone on this computer has it";
    if (!config.anyPortIfTaken)
        return {std::nullopt, taken + " ([sip] Listen)"};
    return {WithFreePorts(config.sipListen), taken + "; the phone takes free ports instead"};
}

std::string WithFreePorts(const std::string& listen) {
    return listen.substr(0, listen.rfind(':')) + ":0";
}

}  // namespace q5sip
