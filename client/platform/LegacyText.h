#pragma once
// The code-page service's rule for texts that name no charset (base/text/CodePage), for QStrings:
// valid UTF-8 is UTF-8, anything else is in the workstation's code page.

#include <QByteArray>
#include <QString>

namespace q5 {

// Valid UTF-8 stays UTF-8; other bytes are read in codePage (an iconv name; GBK when iconv does
// not know it). A byte the code page cannot read becomes U+FFFD; nothing else is lost.
QString DecodeLegacyText(const QByteArray& bytes, const QString& codePage);

// Bytes in a named charset (iconv or web name, e.g. "utf-8", "gb2312"); false when no converter
// knows the name.
bool DecodeInCharset(const QByteArray& bytes, const QString& charset, QString* text);

}  // namespace q5
