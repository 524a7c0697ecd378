// Private-profile files: the ordered document and the profile reader over one input. Whatever the bytes, a
// rewrite keeps every value the file held: the document written back parses to the same sections, keys and
// values, and setting one key of a profile (or the PBX type of pbxtype.ini) leaves every other key reading as
// before. In layers, the input as the administrator's file under an agent's that sets one key: that key
// reads as the agent's, every other as the administrator's file alone gives it, and each key the section
// lists reads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/settings/IniFile.h"
#include "base/settings/PbxTypeFile.h"
#include "base/text/Ascii.h"
#include "fuzz/FuzzSupport.h"

namespace {

using q5::fuzz::Require;

using KeyedLines = std::vector<std::pair<std::string, std::string>>;
using Document = std::vector<std::pair<std::string, KeyedLines>>;

// Sections with their keyed lines; kept lines (comments, blanks) carry no value.
Document ValuesOf(const q5::base::IniFile& file) {
    Document out;
    for (const auto& section : file.Sections()) {
        KeyedLines lines;
        for (const auto& line : section.lines) {
            if (!line.key.empty())
                lines.emplace_back(line.key, line.value);
        }
        out.emplace_back(section.name, std::move(lines));
    }
    return out;
}

std::string Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t\r") - first + 1));
}

// Every section name and key the text could hold, found loosely so that the reader's own rules
// decide what they mean. Names with a NUL byte are left out: the profile calls take C strings.
struct Candidates {
    std::vector<std::string> sections;
    std::vector<std::string> keys;
};

Candidates CandidatesOf(std::string_view text) {
    constexpr std::size_t kMaxEach = 12;  // enough for every shape; keeps one input fast
    Candidates out;
    auto add = [](std::vector<std::string>& to, std::string name) {
        if (to.size() < kMaxEach && name.find('\0') == std::string::npos)
            to.push_back(std::move(name));
    };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.front() == '[')
            add(out.sections, Trimmed(std::string_view(line).substr(1, line.find(']') - 1)));
        if (const std::size_t eq = line.find('='); eq != std::string::npos)
            add(out.keys, Trimmed(std::string_view(line).substr(0, eq)));
    }
    add(out.sections, "system");
    return out;
}

void CheckDocumentRewrite(std::string_view text) {
    const auto parsed = q5::base::IniFile::Parse(text);
    const auto again = q5::base::IniFile::Parse(parsed.ToText());
    Require(ValuesOf(again) == ValuesOf(parsed),
            "a rewritten document holds the same sections, keys and values");
}

using Reading = std::vector<std::optional<std::string>>;

Reading ReadAll(const std::string& path, const Candidates& names) {
    Reading out;
    for (const auto& section : names.sections) {
        for (const auto& key : names.keys)
            out.push_back(q5::base::ReadProfileString(path, section, key));
    }
    return out;
}

void CheckProfileRewrite(const q5::fuzz::ScratchFile& file, std::string_view text, std::uint8_t choice) {
    file.Write(text);
    Candidates names = CandidatesOf(text);
    const std::string section = names.sections[choice % names.sections.size()];
    const std::string key = "q5written";
    std::erase_if(names.keys, [&](const std::string& k) { return q5::base::EqualsNoCase(k, key); });
    const Reading before = ReadAll(file.Path(), names);

    Require(q5::base::WriteProfileString(file.Path(), section, key, "a=b ;c"), "the profile can be written");
    Require(q5::base::ReadProfileString(file.Path(), section, key) == "a=b ;c", "the written key reads back");
    Require(ReadAll(file.Path(), names) == before, "writing one key keeps every other key's value");
}

void CheckPbxTypeRewrite(const q5::fuzz::ScratchFile& file, std::string_view text, std::uint8_t choice) {
    file.Write(text);
    const q5::base::SystemSettings before = q5::base::ReadSystemSettings({file.Path()});
    const auto wanted = static_cast<std::int16_t>(choice % 8) - 1;  // -1 to 6: both sides of 1 to 5
    Require(q5::base::WritePbxType(file.Path(), static_cast<std::int16_t>(wanted)),
            "pbxtype.ini can be written");
    Require(q5::base::ReadPbxType({file.Path()}) == (wanted >= 1 && wanted <= 5 ? wanted : 0),
            "the PBX type reads back as written");
    const q5::base::SystemSettings after = q5::base::ReadSystemSettings({file.Path()});
    Require(after.codepage == before.codepage && after.heartbeatMs == before.heartbeatMs &&
                after.reconnectMs == before.reconnectMs,
            "writing the PBX type keeps the other settings");
}

void CheckLayers(const q5::fuzz::ScratchFile& administrators, const q5::fuzz::ScratchFile& agents,
                 std::string_view text, std::uint8_t choice) {
    administrators.Write(text);
    Candidates names = CandidatesOf(text);
    const std::string section = names.sections[choice % names.sections.size()];
    const std::string key = "q5own";
    std::erase_if(names.keys, [&](const std::string& k) { return q5::base::EqualsNoCase(k, key); });
    agents.Write("[" + section + "]\r\n" + key + "=agent's\r\n");
    const auto alone = q5::base::SettingsFile::Read({administrators.Path()});
    const auto layered = q5::base::SettingsFile::Read({administrators.Path(), agents.Path()});
    Require(layered.Value(section, key) == "agent's", "the agent's key wins");
    for (const auto& s : names.sections) {
        for (const auto& k : names.keys)
            Require(layered.Value(s, k) == alone.Value(s, k), "every other key is the administrator's");
        const std::vector<std::string> listed = layered.Keys(s);
        for (const auto& k : listed)
            Require(layered.Value(s, k).has_value(), "each listed key reads");
        for (std::size_t i = 0; i < listed.size(); ++i) {
            for (std::size_t j = i + 1; j < listed.size(); ++j)
                Require(!q5::base::EqualsNoCase(listed[i], listed[j]), "a key is listed once");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const q5::fuzz::ScratchFile file("pbxtype.ini");
    const std::string_view text = q5::fuzz::AsText(data, size);
    const std::uint8_t choice = size > 0 ? data[size - 1] : 0;
    CheckDocumentRewrite(text);
    CheckProfileRewrite(file, text, choice);
    CheckPbxTypeRewrite(file, text, choice);
    static const q5::fuzz::ScratchFile agents("agents-pbxtype.ini");
    CheckLayers(file, agents, text, choice);
    return 0;
}
