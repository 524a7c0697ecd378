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

}  // namespace q5
