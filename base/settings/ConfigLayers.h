#pragma once
// The agent's config.ini as a layer over the administrator's (the packaged layout): it holds only
// what the agent's own actions write. Versions before the layers wrote a full copy of the
// administrator's file there at the first sign-in, whose server lines then won over every later
// change of the administrator's. A marker beside it (config.ini's format is not ours to extend)
// tells the file this version wrote from such a copy.

#include <string>
#include <string_view>

namespace q5::base {

// Beside the agent's config.ini: it follows the layer rule.
inline constexpr const char* kConfigLayeredMarker = "config.ini.layered";
// The older version's copy, kept once it has been cut down to the agent's own lines.
inline constexpr const char* kConfigBeforeLayers = "config.ini.before-layers";

// Marks `agentFolder`'s config.ini as one this version writes; before every write of it, so a
// file it wrote is never taken for an old copy. False, with *error, when it cannot be written.
bool MarkConfigLayered(const std::string& agentFolder, std::string* error);

enum class ConfigCopy {
    Layered,   // marked, or no config.ini: nothing to do
    Marked,    // unmarked but holding no more than the agent's own lines: marked only
    Migrated,  // an old full copy: kept aside, cut down to the extension and account, marked
    Failed,    // could not be read or replaced: left as it was (*message says why)
};

// Once per agent folder: an unmarked config.ini with more than the agent's own lines is an older
// version's full copy. It is kept as config.ini.before-layers (0600), replaced by its extension and
// account lines alone (in UTF-8; it may be in `codePage`) and marked. *message says what was done.
ConfigCopy LayerOldConfigCopy(const std::string& agentFolder, std::string_view codePage,
                              std::string* message);

}  // namespace q5::base
