/*
 * Reads INI text into sections of lines and writes it back, keeping comments, blank lines and the
 * order of entries. Parse marks a line that is no key and value pair with an empty key and holds
 * its text in the value. The lookups skip such lines, and ToText writes them out bare.
 */
#include "component/IniFile.h"

#include "component/TypeInfo.h"

namespace com::detail {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

const std::string* IniFile::Section::Find(std::string_view key) const {
    for (const Line& l : lines) {
        if (!l.key.empty() && EqualsNoCase(l.key, key))
            return &l.value;
    }
    return nullptr;
}

// Changes the first match, the one Find returns, in its place; a later duplicate keeps its old
// value.
void IniFile::Section::Set(std::string_view key, std::string value) {
    for (Line& l : lines) {
        if (!l.key.empty() && EqualsNoCase(l.key, key)) {
            l.value = std::move(value);
            return;
        }
    }
    lines.push_back({std::string(key), std::move(value)});
}

IniFile IniFile::Parse(std::string_view text) {
    IniFile file;
    // Lines before any header need a section to go to, so back() below is valid from the first
    // line on.
    file.sections_.push_back({});
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);

        std::string_view line = Trim(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            file.sections_.push_back({std::string(Trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        // The first '=' splits: "a=b=c" gives key "a" and value "b=c", while "=x" has no key and
        // stays raw text.
        size_t eq = line.find('=');
        bool comment = !line.empty() && (line.front() == ';' || line.front() == '#');
        std::string_view key = eq == std::string_view::npos ? std::string_view{} : Trim(line.substr(0, eq));
        if (comment || key.empty()) {
            file.sections_.back().lines.push_back({{}, std::string(raw)});
        } else {
            file.sections_.back().lines.push_back({std::string(key), std::string(Trim(line.substr(eq + 1)))});
        }
    }
    return file;
}

std::string IniFile::ToText() const {
    std::string out;
    for (const Section& s : sections_) {
        // Only the lines before the first section go without a header: "[]" stays a section.
        if (!s.name.empty() || &s != &sections_.front()) {
            // Puts a blank line before the header unless one is there: "a=1\n" becomes
            // "a=1\n\n[S]\n". Parse keeps that blank line in the section above, so writing again
            // adds no second one.
            if (!out.empty() && out.back() == '\n' && out.size() >= 2 && out[out.size() - 2] != '\n')
                out += '\n';
            out += '[' + s.name + "]\n";
        }
        for (const Line& l : s.lines) {
            out += l.key.empty() ? l.value : l.key + '=' + l.value;
            out += '\n';
        }
    }
    return out;
}

// Of sections with equal names only the first is found; nameless ones never are.
const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    for (const Section& s : sections_) {
        if (!s.name.empty() && EqualsNoCase(s.name, name))
            return &s;
    }
    return nullptr;
}

IniFile::Section& IniFile::AddSection(std::string name) {
    sections_.push_back({std::move(name), {}});
    return sections_.back();
}

}  // namespace com::detail
