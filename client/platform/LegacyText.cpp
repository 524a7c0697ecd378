/*
 * Bridges QString callers to the base text decoders: names go in as UTF-8 std::string, and the
 * decoded UTF-8 comes back as a QString.
 */
#include "client/platform/LegacyText.h"

#include <string_view>

#include "base/text/CodePage.h"

namespace q5 {

namespace {

// The view borrows the array's bytes and must not outlive the array.
std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

}  // namespace

QString DecodeLegacyText(const QByteArray& bytes, const QString& codePage) {
    return QString::fromStdString(base::DecodeLegacyText(View(bytes), codePage.toStdString()));
}

bool DecodeInCharset(const QByteArray& bytes, const QString& charset, QString* text) {
    std::string utf8;
    if (!base::DecodeInCharset(View(bytes), charset.toStdString(), &utf8))
        return false;
    *text = QString::fromStdString(utf8);
    return true;
}

}  // namespace q5
