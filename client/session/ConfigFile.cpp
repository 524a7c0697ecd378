#include "client/session/ConfigFile.h"

#include <QFile>
#include <QStringList>
#include <iterator>

#include "client/platform/LegacyText.h"
#include "client/platform/SaveFile.h"

namespace q5 {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Line n of the file: its prefix (the value starts right after it) and its field.
struct ConfigLine {
    const char* prefix;
    QString ConfigFields::*field;
};
const ConfigLine kConfigLines[] = {
    {"Ip:", &ConfigFields::ctiIp},          {"Port:", &ConfigFields::ctiPort},
    {"fenji:", &ConfigFields::extension},   {"account:", &ConfigFields::account},
    {"serverIP:", &ConfigFields::serverIp}, {"serverPort:", &ConfigFields::serverPort},
    {"protocol:", &ConfigFields::protocol},
};

}  // namespace

std::optional<ConfigFields> ReadConfigFile(const QString& path, const QString& codePage) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList lines = DecodeLegacyText(file.readAll(), codePage).split(kCrLf);
    ConfigFields fields;
    // By position only: a line in the wrong place fills the wrong field.
    for (qsizetype i = 0; i < std::ssize(kConfigLines); ++i) {
        const auto start = static_cast<qsizetype>(qstrlen(kConfigLines[i].prefix));
        fields.*kConfigLines[i].field = i < lines.size() ? lines[i].mid(start) : QString();
    }
    if (fields.protocol != QLatin1String("https"))
        fields.protocol = QStringLiteral("http");
    return fields;
}

bool WriteConfigFile(const QString& path, const ConfigFields& fields, link::Privacy privacy) {
    QString text;
    for (const ConfigLine& line : kConfigLines)
        text += QLatin1String(line.prefix) + (fields.*line.field).trimmed() + kCrLf;
    return SaveFile(path, text.toUtf8(), privacy);
}

}  // namespace q5
