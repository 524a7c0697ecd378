/*
 * Keeps the one session record, made on the first call and handed out by reference, and composes
 * the version texts.
 */
#include "client/session/Session.h"

namespace q5 {

SessionRecord& session() {
    static SessionRecord record;
    return record;
}

QString PackageVersion() {
    return QStringLiteral(Q5_PACKAGE_VERSION);
}

QString VersionWithPackage() {
    return QStringLiteral("%1 (package %2)").arg(QLatin1String(kClientVersion), PackageVersion());
}

QString VersionLine() {
    return QStringLiteral("q5 ") + VersionWithPackage();
}

}  // namespace q5
