#pragma once
// pbxtype.ini among the settings (base/platform/FileLayout): the PBX type that selects the
// back-end, the server's code page and optional link timings. Read from the file's layers, the
// lowest first (the administrator's, then the agent's): a key the agent's file sets wins.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q5::base {

inline constexpr const char* kPbxTypeFileName = "pbxtype.ini";

// The decimal number at the start of text (at most its first 20 characters); 1 to 5 as they
// are, anything else 0.
std::int16_t ParsePbxType(std::string_view text);

// Section "system", key "pbxtype", default "2": no file or key gives 2.
std::int16_t ReadPbxType(const std::vector<std::string>& layers);

// Writes the value as decimal text into the one file (the agent's layer), keeping its other lines;
// a value outside 1 to 5 is written as 0.
bool WritePbxType(const std::string& path, std::int16_t value);

struct SystemSettings {
    std::string codepage = "GBK";
    std::optional<int> heartbeatMs;       // link heartbeat interval, default 10000
    std::optional<int> reconnectMs;       // link reconnect delay, default 5000
    std::optional<int> connectTimeoutMs;  // longest wait for a connect attempt, default 10000
};

SystemSettings ReadSystemSettings(const std::vector<std::string>& layers);

// The class id text of the hosted back-end control (key "hostedclsid", trimmed); empty when none.
std::string ReadHostedClsid(const std::vector<std::string>& layers);

}  // namespace q5::base
