#include "client/session/ConfigFile.h"

#include <QFile>
#include <QStringList>
#include <iterator>

#include "client/platform/LegacyText.h"
#include "client/platform/SaveFile.h"

namespace q5 {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Line n of the file: its prefix (the value starts right after it), its field, and whether the
// agent's own layer always holds it (the login's own lines) or only when it differs from below.
struct ConfigLine {
    const char* prefix;
    QString ConfigFields::*field;
    bool agentsOwn;
};
const ConfigLine kConfigLines[] = {
    {"Ip:", &ConfigFields::ctiIp, false},          {"Port:", &ConfigFields::ctiPort, false},
    {"fenji:", &ConfigFields::extension, true},    {"account:", &ConfigFields::account, true},
    {"serverIP:", &ConfigFields::serverIp, false}, {"serverPort:", &ConfigFields::serverPort, false},
    {"protocol:", &ConfigFields::protocol, false},
};

}  // namespace

std::optional<ConfigFields> ReadConfigFile(const QStringList& layers, const QString& codePage) {
    std::optional<ConfigFields> fields;
    for (const QString& path : layers) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (!fields)
            fields.emplace();
        const QStringList lines = DecodeLegacyText(file.readAll(), codePage).split(kCrLf);
        // By position only: a line in the wrong place fills the wrong field.
        for (qsizetype i = 0; i < std::ssize(kConfigLines) && i < lines.size(); ++i) {
            const QString value = lines[i].mid(static_cast<qsizetype>(qstrlen(kConfigLines[i].prefix)));
            if (!value.isEmpty())
                (*fields).*kConfigLines[i].field = value;
        }
    }
    if (fields && fields->protocol != QLatin1String("https"))
        fields->protocol = QStringLiteral("http");
    return fields;
}

ConfigFields OwnConfigLines(const ConfigFields& typed, const ConfigFields& below) {
    ConfigFields own;
    for (const ConfigLine& line : kConfigLines) {
        const QString value = (typed.*line.field).trimmed();
        if (line.agentsOwn || value != (below.*line.field).trimmed())
            own.*line.field = value;
    }
    return own;
}

bool WriteConfigFile(const QString& path, const ConfigFields& fields, base::Privacy privacy) {
    QString text;
    for (const ConfigLine& line : kConfigLines)
        text += QLatin1String(line.prefix) + (fields.*line.field).trimmed() + kCrLf;
    return SaveFile(path, text.toUtf8(), privacy);
}

}  // namespace q5
