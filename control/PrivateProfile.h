#pragma once
// A private-profile (.ini) file: sections of key=value lines, names compared without case.

#include <optional>
#include <string>

namespace telvane {

// The value of section/key without one pair of surrounding quotes (" or '), or nullopt when the
// file, the section or the key is missing.
std::optional<std::string> ReadProfileString(const std::string& path, const std::string& section,
                                             const std::string& key);

// Sets section/key to value, keeping every other line of the file; creates the file, the
// section or the key as needed. Written to a temporary file and renamed over the old one, so a
// reader never sees half a file. Returns false when the file cannot be written.
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

}  // namespace telvane
