// The addresses the CRM's pages navigate to, as the workspace reads its markers out of them:
// any address gives an answer, each marker is found exactly when its text is there, and the
// values handed on are the ones the address carries, trimmed.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "client/workspace/WorkspaceRules.h"
#include "fuzz/FuzzSupport.h"

using q5::fuzz::Require;

namespace {

bool IsTrimmed(const QString& value) {
    return value == value.trimmed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString address =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const q5::workspace::NavigationMarkers markers = q5::workspace::ParseNavigation(address);

    Require(markers.notice.has_value() == address.contains(QStringLiteral("blank.html?")),
            "a notice is read exactly when its marker is there");
    if (markers.notice) {
        const QString& kind = markers.notice->kind;
        Require(!kind.contains(u'_') && address.contains(QStringLiteral("blank.html?") + kind),
                "the notice kind is the first field after the marker");
        Require(!markers.notice->lastId || markers.notice->count, "a last id comes only after a count");
    }
    Require(markers.dialValue.has_value() == address.contains(QStringLiteral("calling.php?Tel=")),
            "a dial request is read exactly when its marker is there");
    if (markers.dialValue) {
        Require(IsTrimmed(*markers.dialValue) && !markers.dialValue->contains(QStringLiteral("&userid=")) &&
                    address.contains(*markers.dialValue),
                "the dialled value is the address's own text before the user id, trimmed");
    }
    Require(markers.listenValue.has_value() == address.contains(QStringLiteral("chanspy.php?Tel=")),
            "a listen-in request is read exactly when its marker is there");
    if (markers.listenValue) {
        Require(IsTrimmed(*markers.listenValue) && address.contains(*markers.listenValue),
                "the listened number is the address's own text, trimmed");
    }
    return 0;
}
