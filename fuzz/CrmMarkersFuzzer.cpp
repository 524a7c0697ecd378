// The addresses the CRM's pages navigate to, as the workspace reads its markers out of them:
// any address gives an answer, each marker is found exactly when its text is there, and the
// values handed on are the ones the address carries, trimmed (notices and listen-in decoded once).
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

// The address's own text after `marker`.
QString AfterMarker(const QString& address, const QString& marker) {
    return address.mid(address.indexOf(marker) + marker.size());
}

// A field is decoded once: without a percent sign it is the address's own text; with one it can
// only get shorter.
bool IsFieldOf(const QString& value, const QString& raw) {
    return raw.contains(u'%') ? value.size() <= raw.size() : value == raw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString address =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const q5::workspace::NavigationMarkers markers = q5::workspace::ParseNavigation(address);

    Require(markers.notice.has_value() == address.contains(QStringLiteral("blank.html?")),
            "a notice is read exactly when its marker is there");
    if (markers.notice) {
        const QString firstField = AfterMarker(address, QStringLiteral("blank.html?")).section(u'_', 0, 0);
        Require(IsFieldOf(markers.notice->kind, firstField),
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
        const QString raw = AfterMarker(address, QStringLiteral("chanspy.php?Tel="));
        Require(
            IsTrimmed(*markers.listenValue) && (raw.contains(u'%') ? markers.listenValue->size() <= raw.size()
                                                                   : *markers.listenValue == raw.trimmed()),
            "the listened number is the address's own text, decoded once and trimmed");
    }
    return 0;
}
