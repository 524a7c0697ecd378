#include "client/session/Session.h"

namespace q5 {

SessionRecord& session() {
    static SessionRecord record;
    return record;
}

QString PackageVersion() {
    return QStringLiteral(Q5_PACKAGE_VERSION);
}

QString VersionLine() {
    return QStringLiteral("q5 %1 (package %2)").arg(QLatin1String(kClientVersion), PackageVersion());
}

}  // namespace q5
