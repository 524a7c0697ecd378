#include "updater/ClientConfig.h"

#include <QRegularExpression>

#include "base/text/CodePage.h"
#include "client/session/ConfigFile.h"

namespace upgrade {

namespace {

bool isHostName(const QString& host) {
    static const QRegularExpression pattern(
        "^[A-Za-z0-9](?:[A-Za-z0-9-]{0,62})(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,62}))*$");
    return host.size() <= 253 && pattern.match(host).hasMatch();
}

bool isPort(const QString& port) {
    static const QRegularExpression digits("^[0-9]{1,5}$");
    if (!digits.match(port).hasMatch())
        return false;
    const int value = port.toInt();
    return value >= 1 && value <= 65535;
}

}  // namespace

ServerAddress readServerAddress(const QString& configFile) {
    // The server lines must be plain ASCII to make an address, and ASCII reads the same in every
    // code page a workstation may have: the default one serves, without the control's settings.
    const std::optional<q5::ConfigFields> fields =
        q5::ReadConfigFile(configFile, QString::fromLatin1(q5::base::kDefaultCodePage));
    if (!fields)
        return {};
    return {fields->serverIp, fields->serverPort, fields->protocol};
}

DownloadAddress downloadAddress(const ServerAddress& server, const QString& exeName) {
    if (server.host.isEmpty())
        return {};
    if (!isHostName(server.host) || !isPort(server.port))
        return {{}, QString("config.ini中的服务器地址无效: %1:%2").arg(server.host, server.port)};
    return {server.protocol + "://" + server.host + ":" + server.port + "/upgrade/" + exeName, {}};
}

}  // namespace upgrade
