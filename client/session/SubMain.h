#pragma once
// Start-up and the shared text routines of the client.

#include <QString>
#include <QStringList>

#include "base/platform/FileLayout.h"
#include "base/settings/ConfigFile.h"
#include "base/settings/PbxTypeFile.h"

namespace q5 {

// Program start: version, config.ini into the session record, then the login dialog (modal).
// Returns the application's exit code.
int Main();
// Main's steps before the login dialog: the version text, config.ini into the session record and
// q5.ini into the settings. Settings that cannot be used are logged; a CaFile without a usable
// certificate is also shown to the agent.
void ReadStartupFiles();

inline constexpr const char* kPbxTypeFile = base::kPbxTypeFileName;
inline constexpr const char* kLockFile = "lock.ini";
// The code page of texts that name no charset (older config.ini files, older CRM answers):
// pbxtype.ini's codepage as the control reads it, GBK by default.
QString WorkstationCodePage();
// Fills the session record from config.ini's layers, the lowest first (valid UTF-8, else the
// workstation's code page); false (record unchanged) when none can be read.
bool ReadConfigIni(const QStringList& layers);
inline bool ReadConfigIni(const QString& path) {
    return ReadConfigIni(QStringList{path});
}
// Saves the login dialog's seven boxes: the agent's own lines over what the layers below the
// agent's give (OwnConfigLines) replace the agent's layer (the agent's alone in the agent's XDG
// folders); false when it cannot be written.
bool WriteConfigIni(const base::ConfigFields& typed);
// Packaged: an older version's full copy in the agent's folder becomes the agent's own lines, once
// (base::LayerOldConfigCopy), and says so in the log. Portable: nothing.
void LayerOldConfigCopy();
// Replaces the file with the seven lines (base::ConfigFileText), never leaving half a file; false
// when it cannot be written. OwnerOnly where it lies in the agent's XDG folders.
bool WriteConfigFile(const QString& path, const base::ConfigFields& fields,
                     base::Privacy privacy = base::Privacy::Umask);

QString MaskTel(const QString& tel, short mode);
QString XorText(const QString& text, const QString& key);
QString ToHexText(const QString& text);
QString ScrambleHex(const QString& text, const QString& key);
QString UnscrambleHex(const QString& hex);  // with the TelKey setting
QString UnscrambleHex(const QString& hex, const QString& key);
QString FormatDuration(int seconds);
bool IsStrongPassword(const QString& text);

// RFC 1321 digest as lower-case hex; length 32 gives all 32 digits, any other length digits 9 to 24.
QString MD5(const QString& text, short length = 32);

// Percent-encodes a query value typed by the agent: unreserved characters stay as they are.
QString QueryValue(const QString& text);

// Local time texts sent to the web server.
QString TimeHHNNSS();          // "hhnnss", 24-hour, from services().clock
QString TimeYYYYMMDDHHNNSS();  // "yyyyMMddhhnnss"

}  // namespace q5
