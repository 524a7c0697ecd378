/*
 * Turns layered settings files into one set of fields and back into text, driven by a single table
 * that fixes the order of the lines. Reading decodes each layer, splits it at CR LF and lets its
 * non-empty values overwrite those of the layers before it. For saving, the typed fields are first
 * reduced to the agent's own lines and then written with every prefix, empty values too, so that
 * the positions still match on the next read.
 */
#include "base/settings/ConfigFile.h"

#include <cstring>
#include <iterator>

#include "base/settings/FileText.h"
#include "base/text/CodePage.h"

namespace q5::base {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Line n of the file: its prefix (the value starts right after it), its field, and whether the
// agent's own layer always holds it (the login's own lines) or only when it differs from below.
struct ConfigLine {
    const char* prefix;
    std::string ConfigFields::*field;
    bool agentsOwn;
};
// The order is the file format: entry i is line i of the file for reading and writing alike, so
// moving an entry makes existing files give the wrong fields.
const ConfigLine kConfigLines[] = {
    {"Ip:", &ConfigFields::ctiIp, false},          {"Port:", &ConfigFields::ctiPort, false},
    {"fenji:", &ConfigFields::extension, true},    {"account:", &ConfigFields::account, true},
    {"serverIP:", &ConfigFields::serverIp, false}, {"serverPort:", &ConfigFields::serverPort, false},
    {"protocol:", &ConfigFields::protocol, false},
};

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsWhiteSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The line without its first `characters` characters: the prefix is never compared, a line in the
// wrong place gives the wrong field.
std::string_view AfterPrefix(std::string_view line, std::size_t characters) {
    std::size_t at = 0;
    for (; characters > 0 && at < line.size(); --characters) {
        // Steps over one whole UTF-8 character, the lead byte and its continuation bytes
        // (10xxxxxx). A prefix typed with a full-width colon still counts right: "Ip" and that
        // colon are three characters but five bytes.
        do
            ++at;
        while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80);
    }
    return line.substr(at);
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = text.find(kCrLf);
        // With no CR LF left, end is npos and the whole rest becomes the last line. A lone LF does
        // not split a line.
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return lines;
        text.remove_prefix(end + kCrLf.size());
    }
}

}  // namespace

std::optional<ConfigFields> ReadConfigFile(const std::vector<std::string>& layers,
                                           std::string_view codePage) {
    std::optional<ConfigFields> fields;
    for (const std::string& path : layers) {
        std::string bytes, error;
        if (ReadWholeFile(path, &bytes, &error) != FileOutcome::Ok)
            continue;
        if (!fields)
            fields.emplace();
        const std::string text = DecodeLegacyText(bytes, codePage);
        const std::vector<std::string_view> lines = Lines(text);
        for (std::size_t i = 0; i < std::size(kConfigLines) && i < lines.size(); ++i) {
            const std::string_view value =
                Trimmed(AfterPrefix(lines[i], std::strlen(kConfigLines[i].prefix)));
            // The view points into this layer's text, which is gone after the iteration; the
            // assignment copies it into the field.
            if (!value.empty())
                (*fields).*kConfigLines[i].field = value;
        }
    }
    if (fields && fields->protocol != "https")
        fields->protocol = "http";
    return fields;
}

ConfigFields OwnConfigLines(const ConfigFields& typed, const ConfigFields& below) {
    ConfigFields own;
    for (const ConfigLine& line : kConfigLines) {
        const std::string_view value = Trimmed(typed.*line.field);
        // Both sides are compared trimmed: " 8080 " typed over "8080" is no change, so the line
        // stays empty and follows the layer below.
        if (line.agentsOwn || value != Trimmed(below.*line.field))
            own.*line.field = value;
    }
    return own;
}

std::string ConfigFileText(const ConfigFields& fields) {
    std::string text;
    for (const ConfigLine& line : kConfigLines) {
        text += line.prefix;
        text += Trimmed(fields.*line.field);
        text += kCrLf;
    }
    return text;
}

}  // namespace q5::base
