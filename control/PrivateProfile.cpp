/*
 * Treats the file as a list of lines: both public functions load it with ReadLines, track the
 * current section with SectionOf and match keys with KeyOf. Reading stops at the first match.
 * Writing changes or inserts one line in memory, then puts out the whole text and renames it into
 * place. A missing file reads as no lines, so a read gives nullopt and a write starts a new file.
 */
#include "control/PrivateProfile.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace telvane {

namespace {

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// "[name]" gives name; any other line gives nullopt.
std::optional<std::string> SectionOf(const std::string& line) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    // Text after the bracket is ignored: "[ system ] note" gives "system".
    const auto close = t.find(']');
    if (close == std::string::npos)
        return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// "key=value" gives key; comments and other lines give nullopt.
std::optional<std::string> KeyOf(const std::string& line, std::string* value) {
    const std::string t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[')
        return std::nullopt;
    // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c". A ';' starts a
    // comment only at the front of a line; inside a value it is kept.
    const auto eq = t.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    if (value)
        *value = Trim(t.substr(eq + 1));
    return Trim(t.substr(0, eq));
}

// One pair of matching quotes around a value goes, as the platform's profile reader drops it.
std::string Unquoted(std::string_view value) {
    // The length test keeps a lone quote from counting as both ends; two quotes with nothing
    // between give an empty value.
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return std::string(quoted ? value.substr(1, value.size() - 2) : value);
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The writer ends each line with CR LF again, so a file with bare LF endings comes out
        // with CR LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::optional<std::string> ReadProfileString(const std::string& path, const std::string& section,
                                             const std::string& key) {
    bool inSection = false;
    for (const std::string& line : ReadLines(path)) {
        if (auto name = SectionOf(line)) {
            // Reset at every header, so a section that appears twice is searched in both places.
            inSection = SameName(*name, section);
            continue;
        }
        std::string value;
        if (inSection) {
            if (auto k = KeyOf(line, &value); k && SameName(*k, key))
                return Unquoted(value);
        }
    }
    return std::nullopt;
}

bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
    std::vector<std::string> lines = ReadLines(path);
    const std::string entry = key + "=" + value;
    bool inSection = false;
    std::optional<std::size_t> sectionEnd;  // index just after the last line of the section
    bool done = false;
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        if (auto name = SectionOf(lines[i])) {
            inSection = SameName(*name, section);
            if (inSection)
                sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (auto k = KeyOf(lines[i], nullptr); k && SameName(*k, key)) {
            lines[i] = entry;
            done = true;
        } else if (!Trim(lines[i]).empty()) {
            // Blank lines do not move the insertion point. For "[a]", "x=1", "", "[b]" it stays at
            // 2, so a new key of section a goes before the blank line. If the section appears
            // twice, the key goes into the last one.
            sectionEnd = i + 1;
        }
    }
    if (!done) {
        if (sectionEnd) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), entry);
        } else {
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        }
    }
    std::ostringstream text;
    for (const std::string& line : lines)
        text << line << "\r\n";
    // Beside the target, so the rename stays within one file system. Threads of one process share
    // this name, so they must take turns writing a file.
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << text.str();
        // Flushing here brings out a write error, such as a full disk, while the old file is still
        // in place.
        if (!out.flush()) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace telvane
