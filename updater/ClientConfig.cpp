#include "updater/ClientConfig.h"

#include <QFile>
#include <QRegularExpression>

namespace upgrade {

namespace {

QString valueFrom(const QStringList& lines, int line, int firstCharacter) {
    if (lines.size() < line)
        return {};
    return lines[line - 1].mid(firstCharacter - 1);
}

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
    QFile file(configFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Split at CR LF only, as the client does: a bare LF stays inside its line.
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));

    ServerAddress server;
    server.host = valueFrom(lines, 5, 10);
    server.port = valueFrom(lines, 6, 12);
    server.protocol = valueFrom(lines, 7, 10) == "https" ? "https" : "http";
    return server;
}

DownloadAddress downloadAddress(const ServerAddress& server, const QString& exeName) {
    if (server.host.isEmpty())
        return {};
    if (!isHostName(server.host) || !isPort(server.port))
        return {{}, QString("config.ini中的服务器地址无效: %1:%2").arg(server.host, server.port)};
    return {server.protocol + "://" + server.host + ":" + server.port + "/upgrade/" + exeName, {}};
}

}  // namespace upgrade
