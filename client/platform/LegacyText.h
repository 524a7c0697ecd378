#pragma once
// Texts that name no charset: files carried over from older workstations (written in the
// system's ANSI code page) and answers of older CRM servers (GBK without a charset). One rule for
// every reader: bytes that are valid UTF-8 are UTF-8, anything else is the workstation's code page.
// Needs QtCore only, so the updater can use it too.

#include <QByteArray>
#include <QString>

namespace q5 {

inline constexpr const char* kDefaultCodePage = "GBK";

// Valid UTF-8 stays UTF-8; other bytes are read in codePage (an iconv name; GBK when iconv does
// not know it). A byte the code page cannot read becomes U+FFFD; nothing else is lost.
QString DecodeLegacyText(const QByteArray& bytes, const QString& codePage);

// Bytes in a named charset (iconv or web name, e.g. "utf-8", "gb2312"); false when no converter
// knows the name.
bool DecodeInCharset(const QByteArray& bytes, const QString& charset, QString* text);

}  // namespace q5
