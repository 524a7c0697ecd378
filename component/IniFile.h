// A small ordered INI document for the class registry: sections of key=value lines, keeping
// lines it does not understand so that a rewrite loses nothing. Internal to this library.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace com::detail {

class IniFile {
  public:
    struct Line {
        std::string key;    // empty for a line kept verbatim (comment, blank, unparsable)
        std::string value;  // or the verbatim text
    };
    struct Section {
        std::string name;  // empty for the lines before the first section
        std::vector<Line> lines;

        // Key lookups ignore ASCII case, as registry keys do.
        const std::string* Find(std::string_view key) const;
        void Set(std::string_view key, std::string value);
    };

    static IniFile Parse(std::string_view text);
    std::string ToText() const;

    const std::vector<Section>& Sections() const { return sections_; }
    const Section* FindSection(std::string_view name) const;
    // Appends a new empty section (replacing nothing: remove the old one first).
    Section& AddSection(std::string name);
    // Removes every section whose name `match` accepts; returns how many went.
    template <class Match>
    size_t RemoveSections(Match match) {
        size_t before = sections_.size();
        std::erase_if(sections_, [&](const Section& s) { return !s.name.empty() && match(s); });
        return before - sections_.size();
    }

  private:
    std::vector<Section> sections_;
};

}  // namespace com::detail
