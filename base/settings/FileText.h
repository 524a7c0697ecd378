// Whole-file reads and replacements of the component layer's text files (the class registry,
// saved property bags).
#pragma once

#include <sys/types.h>

#include <string>

namespace q5::base {

enum class FileOutcome { Ok, Missing, CannotOpen, Failed };

// The whole file in *text (empty unless Ok). Missing or CannotOpen when it does not open (no
// such file / any other reason), Failed on a read error; *error then says why.
FileOutcome ReadWholeFile(const std::string& path, std::string* text, std::string* error);

// Writes `text` to a new temporary file beside `path` with `mode`, syncs it and renames it over
// `path`, so a reader sees the old file or the new one, never a part. On failure the temporary
// file is removed and `path` is untouched: CannotOpen when the temporary file cannot be made,
// Failed otherwise; *error says why.
FileOutcome ReplaceWholeFile(const std::string& path, const std::string& text, mode_t mode,
                             std::string* error);

// "<what> <path>: <strerror(errno)>".
std::string ErrnoText(const std::string& what, const std::string& path);

}  // namespace q5::base
