#pragma once
// The session record: who is signed in and where the web server is. Program-wide, UI thread only.

#include <QString>

#include "client/session/SignedInPassword.h"

namespace q5 {

struct SessionRecord {
    QString gsVersion;
    QString gsCtiIp;
    QString gsCtiPort;
    QString gsExtension;
    QString gsAccount;
    QString gsServerIp;
    QString gsServerPort;
    QString gsProtocol;
    SignedInPassword gsPassword;  // a digest to check against, never the text; memory only
    QString gsBaseUrl;
};

SessionRecord& session();

// The client's version text, always 6 characters.
inline constexpr const char* kClientVersion = "V7.8.0";

// The release this build is (CMake's project version, which the Debian package carries too),
// shown beside kClientVersion so that an administrator can tell what is deployed.
QString PackageVersion();
// "V7.8.0 (package 1.0.0)", as the diagnostics archive names it.
QString VersionWithPackage();
// "q5 V7.8.0 (package 1.0.0)": what `q5 --version` prints.
QString VersionLine();

}  // namespace q5
