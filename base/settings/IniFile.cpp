/*
 * Parses profile text into an ordered list of sections and lines, edits it and writes it back, and
 * builds two layered lookups on top. The first section holds the lines before any header and is
 * always there, which is why searches by name start at the second. Both lookups keep their layers
 * highest first, so the first hit wins; they differ in how they treat repeated sections, quotes
 * and unreadable files. Writing a value runs the full round: read, parse, set, turn into text,
 * replace the file.
 */
#include "base/settings/IniFile.h"

#include <sys/stat.h>

#include "base/settings/FileText.h"
#include "base/text/Ascii.h"

namespace q5::base {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A key with an empty value is not blank: "a=" is a setting, and only verbatim lines of white
// space count.
bool IsBlank(const IniFile::Line& l) {
    return l.key.empty() && Trim(l.value).empty();
}

}  // namespace

// The first line of a repeated key wins. Verbatim lines have an empty key and are passed over, so
// even a search for "" does not hit a comment. The pointer holds only until the section's lines
// change.
const std::string* IniFile::Section::Find(std::string_view key) const {
    for (const Line& l : lines) {
        if (!l.key.empty() && EqualsNoCase(l.key, key))
            return &l.value;
    }
    return nullptr;
}

void IniFile::Section::Set(std::string_view key, std::string value) {
    size_t end = 0;  // just after the last line that is not blank
    for (size_t i = 0; i < lines.size(); ++i) {
        Line& l = lines[i];
        if (!l.key.empty() && EqualsNoCase(l.key, key)) {
            l.value = std::move(value);
            return;
        }
        if (!IsBlank(l))
            end = i + 1;
    }
    // With the lines "a=1" and "" the end is 1, so a new key goes between them and the blank line
    // still separates the next section. In a section without any non-blank line it goes to the
    // front.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), {std::string(key), std::move(value)});
}

IniFile IniFile::Parse(std::string_view text) {
    IniFile file;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // A line feed at the very end leaves nothing to parse, so it adds no empty line.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // The line end is not part of a verbatim line; otherwise writing with CR LF would double
        // the CR.
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);

        std::string_view line = Trim(raw);
        // "[ a ] x" opens the section "a" and "[]" one with an empty name. "[abc" has no closing
        // bracket and goes on to the key test, where it is kept verbatim for want of a '='.
        if (const size_t close = line.find(']');
            line.size() >= 2 && line.front() == '[' && close != line.npos) {
            file.sections_.push_back({std::string(Trim(line.substr(1, close - 1))), {}});
            continue;
        }
        size_t eq = line.find('=');
        bool comment = !line.empty() && (line.front() == ';' || line.front() == '#');
        std::string_view key = eq == std::string_view::npos ? std::string_view{} : Trim(line.substr(0, eq));
        if (comment || key.empty()) {
            // The raw line is stored, with its indentation, so a comment is written back as it
            // was. Lines without a '=' or with nothing before it, such as "=x", end here too.
            // back() is valid because the constructor makes the first section.
            file.sections_.back().lines.push_back({{}, std::string(raw)});
        } else {
            file.sections_.back().lines.push_back({std::string(key), std::string(Trim(line.substr(eq + 1)))});
        }
    }
    return file;
}

std::string IniFile::ToText(std::string_view lineEnd) const {
    std::string out;
    bool lastBlank = true;  // nothing written yet needs no separating line
    for (const Section& s : sections_) {
        // Only the lines before the first section go without a header: "[]" stays a section.
        if (!s.name.empty() || &s != &sections_.front()) {
            // Only sections made by AddSection get a separating blank line, and only if the text
            // does not already end with one; parsed sections keep the spacing they had.
            if (s.added && !lastBlank)
                out += lineEnd;
            out += '[' + s.name + ']';
            out += lineEnd;
            lastBlank = false;
        }
        for (const Line& l : s.lines) {
            // Keyed lines are rebuilt from their trimmed parts: "a = 1" comes back as "a=1".
            out += l.key.empty() ? l.value : l.key + '=' + l.value;
            out += lineEnd;
            lastBlank = IsBlank(l);
        }
    }
    return out;
}

// Of several sections with the same name the first is returned.
const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    for (auto s = sections_.begin() + 1; s != sections_.end(); ++s) {
        if (EqualsNoCase(s->name, name))
            return &*s;
    }
    return nullptr;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
    // The cast is sound because this overload is only called on an object that is not const.
    return const_cast<Section*>(static_cast<const IniFile*>(this)->FindSection(name));
}

// Does not look for an existing section of that name. The reference, like any section pointer held
// from before, may dangle once another section is added.
IniFile::Section& IniFile::AddSection(std::string name) {
    sections_.push_back({std::move(name), {}, true});
    return sections_.back();
}

namespace {

// One pair of matching quotes around a value goes, as the platform's profile reader drops it.
std::string Unquoted(std::string_view value) {
    // The size test keeps a lone quote from counting as its own pair. "'abc'" gives abc, while a
    // value that opens with one kind of quote and closes with the other stays as it is.
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return std::string(quoted ? value.substr(1, value.size() - 2) : value);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The layers that could be read, the highest first; each one that exists but cannot be read is
// named in *problems. dropByteOrderMark: a UTF-8 mark an editor put before the first section is
// not part of it (only where nothing writes the file back: the document keeps every byte).
std::vector<IniFile> ReadLayers(const std::vector<std::string>& paths, std::vector<std::string>* problems,
                                bool dropByteOrderMark) {
    std::vector<IniFile> layers;
    // Walks the paths backwards, turning lowest first into highest first, so that lookups can stop
    // at their first hit.
    for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
        std::string text, error;
        switch (ReadWholeFile(*path, &text, &error)) {
            case FileOutcome::Ok:
                if (dropByteOrderMark && text.starts_with(kByteOrderMark))
                    text.erase(0, kByteOrderMark.size());
                layers.push_back(IniFile::Parse(text));
                break;
            case FileOutcome::Missing:
                break;
            case FileOutcome::CannotOpen:
            case FileOutcome::Failed:
                // Null when the caller has no use for the reasons; the layer is then skipped
                // silently.
                if (problems)
                    problems->push_back(error);
                break;
        }
    }
    return layers;
}

// The first line of the key in any section of the name, in the file's order.
const std::string* FindInEverySection(const IniFile& file, std::string_view section, std::string_view key) {
    // Goes on past a section that lacks the key, so a key in a second section of the same name is
    // still found.
    for (auto s = file.Sections().begin() + 1; s != file.Sections().end(); ++s) {
        if (!EqualsNoCase(s->name, section))
            continue;
        if (const std::string* value = s->Find(key))
            return value;
    }
    return nullptr;
}

}  // namespace

SettingsFile SettingsFile::Read(const std::vector<std::string>& layers) {
    SettingsFile file;
    file.layers_ = ReadLayers(layers, &file.problems_, /*dropByteOrderMark=*/true);
    return file;
}

std::optional<std::string> SettingsFile::Value(std::string_view section, std::string_view key) const {
    for (const IniFile& layer : layers_) {
        // An empty value is a hit as well: "key=" in a higher layer hides the value below it.
        if (const std::string* value = FindInEverySection(layer, section, key))
            return *value;
    }
    return std::nullopt;
}

std::vector<std::string> SettingsFile::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    // Backwards again, so lowest layer first: with a and b below and B and c above, the result is
    // a, b, c.
    for (auto layer = layers_.rbegin(); layer != layers_.rend(); ++layer) {
        for (auto s = layer->Sections().begin() + 1; s != layer->Sections().end(); ++s) {
            if (!EqualsNoCase(s->name, section))
                continue;
            for (const IniFile::Line& line : s->lines) {
                const bool known = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
                    return EqualsNoCase(k, line.key);
                });
                // Comments and blank lines have an empty key and are left out.
                if (!line.key.empty() && !known)
                    keys.push_back(line.key);
            }
        }
    }
    return keys;
}

ProfileFile ProfileFile::Read(const std::vector<std::string>& layers) {
    ProfileFile profile;
    profile.layers_ = ReadLayers(layers, nullptr, /*dropByteOrderMark=*/false);
    return profile;
}

std::optional<std::string> ProfileFile::Value(std::string_view section, std::string_view key) const {
    for (const IniFile& layer : layers_) {
        // Only the first section of the name is searched in each layer. If it lacks the key, the
        // search moves to the next lower layer and not to a second section of the same name.
        const IniFile::Section* s = layer.FindSection(section);
        if (const std::string* value = s ? s->Find(key) : nullptr)
            return Unquoted(*value);
    }
    return std::nullopt;
}

// Reads and parses the file on every call; for several keys of one file, keep a ProfileFile.
std::optional<std::string> ReadProfileString(const std::string& path, std::string_view section,
                                             std::string_view key) {
    return ProfileFile::Read(path).Value(section, key);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value, mode_t mode) {
    std::string text, error;
    const FileOutcome read = ReadWholeFile(path, &text, &error);
    if (read != FileOutcome::Ok && read != FileOutcome::Missing)
        return false;  // never replace a file that could not be read
    // For a missing file the text is empty, which parses to a document with no named section.
    // Setting pbxtype to 3 in system then writes just "[system]" and "pbxtype=3", with no blank
    // line before them.
    IniFile file = IniFile::Parse(text);
    IniFile::Section* s = file.FindSection(section);
    if (!s)
        s = &file.AddSection(std::string(section));
    s->Set(key, std::string(value));
    return ReplaceWholeFile(path, file.ToText("\r\n"), mode, &error) == FileOutcome::Ok;
}

}  // namespace q5::base
