#pragma once
// config.ini, the client's settings file that the updater reads too: one reader and one writer.
// Needs QtCore only.

#include <QString>
#include <QStringList>
#include <optional>

#include "base/platform/FileLayout.h"

namespace q5 {

// The seven lines in their order: CTI server, CTI port, extension, account, web server, web
// port, protocol.
struct ConfigFields {
    QString ctiIp, ctiPort, extension, account, serverIp, serverPort, protocol;
};
inline constexpr const char* kConfigFile = "config.ini";

// Reads the lines by position (the prefix is never compared; lines end with CR LF; a missing line
// is empty). Bytes that are valid UTF-8 are UTF-8, anything else is in codePage, the
// workstation's: a file carried over from an older workstation is in its ANSI code page. The file
// may come in layers, the lowest first (the administrator's, then the agent's): each line is the
// last layer's that gives it a value. Then a protocol other than exactly "https" reads as "http".
// nullopt when no layer can be opened.
std::optional<ConfigFields> ReadConfigFile(const QStringList& layers, const QString& codePage);
inline std::optional<ConfigFields> ReadConfigFile(const QString& path, const QString& codePage) {
    return ReadConfigFile(QStringList{path}, codePage);
}

// The lines of the agent's own layer when the login dialog saves `typed` over the layers below it,
// which give `below`: the extension and the account always, every other line only where the agent
// typed something else than below gives, the rest empty so that they follow the layers below.
// With nothing below (the portable folder) that is every line as typed.
ConfigFields OwnConfigLines(const ConfigFields& typed, const ConfigFields& below);

// Replaces the file with the seven lines, values trimmed, in UTF-8, never leaving half a file;
// false when it cannot be written. OwnerOnly where it lies in the agent's XDG folders.
bool WriteConfigFile(const QString& path, const ConfigFields& fields,
                     base::Privacy privacy = base::Privacy::Umask);

}  // namespace q5
