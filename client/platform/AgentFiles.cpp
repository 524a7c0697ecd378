#include "client/platform/AgentFiles.h"

#include <QDir>

#include <QFile>

#include "link/platform/FileLayout.h"

namespace q5 {

namespace {

bool IsPlainName(const QString& account) {
    if (account.isEmpty() || account.size() > 64) {
        return false;
    }
    for (const QChar c : account) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_') && c != QLatin1Char('-')) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString AgentFolder(const QString& account) {
    // Accounts are job numbers; anything else still gets a folder of its own, named by its bytes.
    const QString name =
        IsPlainName(account) ? account : QStringLiteral("x") + QString::fromLatin1(account.toUtf8().toHex());
    return QFile::decodeName(link::AgentSettingsFolder().c_str()) + QStringLiteral("agents/") + name +
           QLatin1Char('/');
}

QString AgentFile(const QString& account, const QString& name) {
    const QString folder = AgentFolder(account);
    QDir().mkpath(folder);
    return folder + name;
}

}  // namespace q5
