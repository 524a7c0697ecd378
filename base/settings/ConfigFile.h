#pragma once
// config.ini, the client's settings file that the updater reads too: one reading rule for both, and
// the text the login writes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q5::base {

// The seven lines in their order, in UTF-8: CTI server, CTI port, extension, account, web server,
// web port, protocol.
struct ConfigFields {
    std::string ctiIp, ctiPort, extension, account, serverIp, serverPort, protocol;
};
inline constexpr const char* kConfigFile = "config.ini";

// Reads the lines by position (the prefix is never compared; lines end with CR LF; a missing line
// is empty); a value is the text after the prefix with the white space around it trimmed, as the
// programs use it. Bytes that are valid UTF-8 are UTF-8, anything else is in codePage, the
// workstation's: a file carried over from an older workstation is in its ANSI code page. The file
// may come in layers, the lowest first (the administrator's, then the agent's): each line is the
// last layer's that gives it a value. Then a protocol other than exactly "https" reads as "http".
// nullopt when no layer can be opened.
std::optional<ConfigFields> ReadConfigFile(const std::vector<std::string>& layers, std::string_view codePage);

// The lines of the agent's own layer when the login dialog saves `typed` over the layers below it,
// which give `below`: the extension and the account always, every other line only where the agent
// typed something else than below gives, the rest empty so that they follow the layers below.
// With nothing below (the portable folder) that is every line as typed.
ConfigFields OwnConfigLines(const ConfigFields& typed, const ConfigFields& below);

// The whole file: the seven lines with their prefixes, values trimmed, CR LF, in UTF-8.
std::string ConfigFileText(const ConfigFields& fields);

}  // namespace q5::base
