// Private-profile (.ini) files: sections of key=value lines, names compared without case. One
// reader and writer for the class registry and for the control's pbxtype.ini.
#pragma once

#include <sys/types.h>
#include <algorithm>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace q5::base {

// The ordered document, keeping lines it does not understand so that a rewrite loses nothing.
class IniFile {
  public:
    struct Line {
        std::string key;    // empty for a line kept verbatim (comment, blank, unparsable)
        std::string value;  // or the verbatim text
    };
    struct Section {
        std::string name;  // empty for the lines before the first section
        std::vector<Line> lines;
        bool added = false;  // made by AddSection: written after a blank line

        // Key lookups ignore ASCII case, as registry keys do.
        const std::string* Find(std::string_view key) const;
        // Replaces the first line of the key, or adds one after the section's last line that is
        // not blank (so blank lines before the next section stay there).
        void Set(std::string_view key, std::string value);
    };

    // "[name]" starts a section (text after the ']' is not part of it); "key=value" is a keyed line
    // with both sides trimmed; lines starting with ';' or '#' are comments.
    // The lines before the first section come first, in a section of their own that no name finds.
    IniFile() : sections_(1) {}

    static IniFile Parse(std::string_view text);
    // The lines as parsed or set, each ended by lineEnd.
    std::string ToText(std::string_view lineEnd = "\n") const;

    const std::vector<Section>& Sections() const { return sections_; }
    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    // Appends a new empty section (replacing nothing: remove the old one first).
    Section& AddSection(std::string name);
    // Removes every section that `match` accepts; returns how many went.
    template <class Match>
    size_t RemoveSections(Match match) {
        const auto kept = std::remove_if(sections_.begin() + 1, sections_.end(), match);
        const auto removed = static_cast<size_t>(sections_.end() - kept);
        sections_.erase(kept, sections_.end());
        return removed;
    }

  private:
    std::vector<Section> sections_;
};

// A settings file read once from its layers, the lowest first (FileLayout's SettingsLayers): a
// key set in a later layer wins, even with an empty value. Section and key names are compared
// without ASCII case, and every section of a name counts (the first line of a key in a file wins).
// A value is the text after the '=' trimmed of the blanks around it, as it stands: no quotes, lists
// or escapes. A UTF-8 byte-order mark at the start of a file is dropped. A missing layer sets
// nothing; one that cannot be read sets nothing and is named in Problems(). The one reader of
// q5.ini, for every program and module that reads it.
class SettingsFile {
  public:
    static SettingsFile Read(const std::vector<std::string>& layers);
    // nullopt when no layer sets the key.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // Every key the section sets in any layer, once each (spelt as where it first appears), in the
    // order they first appear.
    std::vector<std::string> Keys(std::string_view section) const;
    const std::vector<std::string>& Problems() const { return problems_; }

  private:
    std::vector<IniFile> layers_;  // the highest first
    std::vector<std::string> problems_;
};

// A private-profile file read once, looked up as the platform's profile reader does: the first
// section and key of the name, without case, and one pair of matching quotes (" or ') around a
// value dropped. Read from layers as SettingsFile is: a key set in a later layer wins. A missing or
// unreadable file reads as empty.
class ProfileFile {
  public:
    static ProfileFile Read(const std::string& path) { return Read(std::vector<std::string>{path}); }
    static ProfileFile Read(const std::vector<std::string>& layers);
    // nullopt when the section or the key is missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  private:
    std::vector<IniFile> layers_;  // the highest first
};

std::optional<std::string> ReadProfileString(const std::string& path, std::string_view section,
                                             std::string_view key);

// Sets section/key to value, keeping every other line of the file (written with CR LF line ends);
// creates the file, the section or the key as needed. The new text goes to a unique temporary file,
// is synced and renamed over the old one, so a reader never sees half a file. False when the file
// cannot be read (other than missing) or written. The file gets `mode` (less the umask).
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value, mode_t mode = 0644);

}  // namespace q5::base
