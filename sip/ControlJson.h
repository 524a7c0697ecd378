// The JSON of baresip's control messages, read byte by byte. baresip writes the bytes of a SIP
// header as they came, so a caller's display name in GBK reaches us as bytes that are no UTF-8;
// Qt's parser would reject the whole event. Here every string is read as bytes and decoded by the
// legacy rule (valid UTF-8 stays UTF-8, anything else is the code page), and nothing is rejected
// for its bytes.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>
#include <string_view>

namespace q5sip {

// The object `bytes` holds, or none when they are no JSON object (bad syntax, nested deeper than
// 32, anything but white space after it).
std::optional<QJsonObject> ReadControlObject(std::string_view bytes, const QString& codePage);

}  // namespace q5sip
