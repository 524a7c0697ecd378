/*
 * Reads and writes the values of one profile section, turning their text into checked numbers or
 * strings. Numbers are read leniently, up to the first character that is not a digit, and then
 * held against a range. A type outside its range becomes 0, whereas a time setting that is not
 * accepted counts as not set.
 */
#include "base/settings/PbxTypeFile.h"

#include <cctype>

#include "base/platform/FileLayout.h"
#include "base/settings/IniFile.h"

namespace q5::base {

namespace {

constexpr const char* kSection = "system";
constexpr std::size_t kValueChars = 20;  // the value is read into 21 bytes

// Leading whitespace, an optional sign and digits, as atol reads them; nullopt without digits.
std::optional<long long> LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    // The sign is consumed whether it is plus or minus; only a minus makes the number negative.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        if (value < 1000000)
            value = value * 10 + (text[i] - '0');  // large enough to be out of range
    }
    // Tells "no number" from zero: "abc" and "-" give nullopt, "0" gives 0.
    if (digits == 0)
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<int> PositiveSetting(const ProfileFile& file, const char* key) {
    const auto text = file.Value(kSection, key);
    if (!text)
        return std::nullopt;
    const auto value = LeadingNumber(*text);
    // Zero and negative numbers are treated like a missing key, so the caller sees one case for
    // both. "15000ms" gives 15000.
    if (!value || *value <= 0 || *value > 3600000)
        return std::nullopt;
    return static_cast<int>(*value);
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::int16_t ParsePbxType(std::string_view text) {
    // Only the first 20 characters count: " 3x" gives 3, but a digit after 20 blanks is not seen
    // and the result is 0.
    const auto value = LeadingNumber(text.substr(0, std::min(text.size(), kValueChars)));
    if (!value || *value < 1 || *value > 5)
        return 0;
    return static_cast<std::int16_t>(*value);
}

std::int16_t ReadPbxType(const std::vector<std::string>& layers) {
    // The "2" stands in only when no layer has the key. A key that is there but empty or
    // unreadable as a number gives 0, not 2.
    return ParsePbxType(ProfileFile::Read(layers).Value(kSection, "pbxtype").value_or("2"));
}

bool WritePbxType(const std::string& path, std::int16_t value) {
    // Stores what a later read would make of the value anyway: 7 is written as 0.
    const std::int16_t stored = value >= 1 && value <= 5 ? value : 0;
    // In the agent's XDG folders the file is the agent's alone, as every file written there.
    const mode_t mode = AgentFilesPrivacy() == Privacy::OwnerOnly ? 0600 : 0644;
    return WriteProfileString(path, kSection, "pbxtype", std::to_string(stored), mode);
}

SystemSettings ReadSystemSettings(const std::vector<std::string>& layers) {
    const ProfileFile file = ProfileFile::Read(layers);
    SystemSettings settings;
    // An empty codepage is ignored, so the default of SystemSettings stays.
    if (auto cp = file.Value(kSection, "codepage"); cp && !cp->empty())
        settings.codepage = *cp;
    settings.heartbeatMs = PositiveSetting(file, "heartbeatms");
    settings.reconnectMs = PositiveSetting(file, "reconnectms");
    settings.connectTimeoutMs = PositiveSetting(file, "connecttimeoutms");
    return settings;
}

std::string ReadHostedClsid(const std::vector<std::string>& layers) {
    // Trimmed after the lookup has dropped the quotes, so blanks inside the quotes go too. A
    // missing key and a blank value both give an empty string.
    return Trim(ProfileFile::Read(layers).Value(kSection, "hostedclsid").value_or(""));
}

}  // namespace q5::base
