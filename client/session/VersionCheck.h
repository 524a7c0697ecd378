#pragma once
// Asking the web server for the newest client version, and handing over to the updater.

#include <QDate>
#include <QString>

namespace q5 {

// The updater's program file in the program folder.
inline constexpr const char* kUpdaterProgram = "upgrade";

// An answer of exactly 6 characters that sorts after the current version (plain character order).
bool IsNewerVersion(const QString& answer, const QString& current);
// At login-dialog load the check runs on Mondays and Thursdays when a server is configured.
bool ChecksAtLoginLoad(const QDate& today, const QString& serverIp);

QString LoginLoadVersionUrl();  // from gsProtocol, gsServerIp, gsServerPort
QString AboutVersionUrl();      // from gsBaseUrl without its "system/"

// In a packaged install a newer version is only announced: the administrator installs it as a
// package, and the client neither hands over nor ends. The announcement for version `answer`:
QString PackagedUpdateNotice(const QString& answer);

// The check while the login dialog loads, once the server has answered the request to
// LoginLoadVersionUrl() (a failed request answers empty text). True when the agent was told and the
// updater started: the program must end now.
bool LoginLoadVersionAnswered(const QString& answer);

// The About box's check, once the server has answered the request to AboutVersionUrl() (a failed
// request answers empty text): tells the agent what the answer means. True when the updater was
// started (the main window must close silently).
bool AboutVersionAnswered(const QString& answer);

}  // namespace q5
