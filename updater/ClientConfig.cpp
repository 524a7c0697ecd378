#include "updater/ClientConfig.h"

#include <QFile>
#include <QRegularExpression>

#include "base/settings/ConfigFile.h"
#include "base/text/CodePage.h"

namespace upgrade {

namespace {

// Anchored at both ends of the text: '$' alone also matches before a final newline.
bool isHostName(const QString& host) {
    // Labels of letters, digits and '-', neither starting nor ending with '-'.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern("[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?"
                                            ":[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*"));
    return host.size() <= 253 && pattern.match(host).hasMatch();
}

bool isPort(const QString& port) {
    static const QRegularExpression digits(QRegularExpression::anchoredPattern("[0-9]{1,5}"));
    if (!digits.match(port).hasMatch())
        return false;
    const int value = port.toInt();
    return value >= 1 && value <= 65535;
}

}  // namespace

ServerAddress readServerAddress(const QString& configFile) {
    // The server lines must be plain ASCII to make an address, and ASCII reads the same in every
    // code page a workstation may have: the default one serves, without the control's settings.
    const std::optional<q5::base::ConfigFields> fields =
        q5::base::ReadConfigFile({QFile::encodeName(configFile).toStdString()}, q5::base::kDefaultCodePage);
    if (!fields)
        return {};
    return {QString::fromStdString(fields->serverIp), QString::fromStdString(fields->serverPort),
            QString::fromStdString(fields->protocol)};
}

DownloadAddress downloadAddress(const ServerAddress& server, const QString& exeName) {
    if (server.host.isEmpty())
        return {};
    if (!isHostName(server.host) || !isPort(server.port))
        return {{}, QString("config.ini中的服务器地址无效: %1:%2").arg(server.host, server.port)};
    return {server.protocol + "://" + server.host + ":" + server.port + "/upgrade/" + exeName, {}};
}

}  // namespace upgrade
