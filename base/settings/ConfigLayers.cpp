/*
 * Converts an unmarked full config.ini into one that holds only the agent's extension and account,
 * and records with a marker file that this is done. The marker is looked for first, so a marked
 * folder costs one stat and its config.ini is not read. Otherwise the file is compared with the
 * text its own lines alone would give, which decides between marking it and rewriting it.
 */
#include "base/settings/ConfigLayers.h"

#include <sys/stat.h>

#include <optional>

#include "base/settings/ConfigFile.h"
#include "base/settings/FileText.h"

namespace q5::base {

namespace {

constexpr mode_t kPrivate = S_IRUSR | S_IWUSR;

constexpr std::string_view kMarkerText =
    "config.ini beside this file holds only the agent's own lines (fenji:, account: and what the agent "
    "typed differently); every other line comes from the administrator's config.ini.\n";

// A stat that fails for whatever reason counts as absent, not only a missing file.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

ConfigFields OwnLinesOnly(const ConfigFields& all) {
    ConfigFields own;
    own.extension = all.extension;
    own.account = all.account;
    return own;
}

}  // namespace

bool MarkConfigLayered(const std::string& agentFolder, std::string* error) {
    // The name is appended as it is, so agentFolder has to end with a slash.
    const std::string marker = agentFolder + kConfigLayeredMarker;
    return Exists(marker) ||
           ReplaceWholeFile(marker, std::string(kMarkerText), kPrivate, error) == FileOutcome::Ok;
}

ConfigCopy LayerOldConfigCopy(const std::string& agentFolder, std::string_view codePage,
                              std::string* message) {
    message->clear();
    const std::string config = agentFolder + kConfigFile;
    if (Exists(agentFolder + kConfigLayeredMarker))
        return ConfigCopy::Layered;
    std::string bytes;
    switch (ReadWholeFile(config, &bytes, message)) {
        case FileOutcome::Missing:
            // The read has put its error text here, but a folder without a config.ini is a normal
            // case and reports nothing.
            message->clear();
            return ConfigCopy::Layered;
        case FileOutcome::Ok:
            break;
        default:
            return ConfigCopy::Failed;
    }
    const std::optional<ConfigFields> old = ReadConfigFile({config}, codePage);
    const std::string own = ConfigFileText(OwnLinesOnly(old.value_or(ConfigFields{})));
    // Compared byte for byte, with all seven prefixes present and five of them without a value.
    // This also catches a run stopped between cutting down and marking: only the marker is added
    // then, and the copy kept aside is not overwritten with the short file.
    if (bytes == own) {
        if (!MarkConfigLayered(agentFolder, message))
            return ConfigCopy::Failed;
        return ConfigCopy::Marked;
    }
    // Aside first, then cut down, then marked: stopped anywhere, the next start finishes the job and
    // nothing of the old file is lost.
    const std::string aside = agentFolder + kConfigBeforeLayers;
    if (ReplaceWholeFile(aside, bytes, kPrivate, message) != FileOutcome::Ok ||
        ReplaceWholeFile(config, own, kPrivate, message) != FileOutcome::Ok ||
        !MarkConfigLayered(agentFolder, message))
        return ConfigCopy::Failed;
    *message = config +
               " was an older version's full copy of the administrator's config.ini: it now keeps only "
               "the agent's fenji: and account: lines, the other lines come from the administrator's; "
               "the old file is kept as " +
               aside;
    return ConfigCopy::Migrated;
}

}  // namespace q5::base
