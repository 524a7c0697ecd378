#include "client/platform/AgentFiles.h"

#include <QFile>
#include <filesystem>
#include <string>

#include "base/platform/FileLayout.h"

namespace q5 {

namespace {

namespace fs = std::filesystem;

const QLatin1String kAgents("agents/");

bool IsJobNumber(const QString& account) {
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

QString HexName(const QString& account) {
    return QStringLiteral("x") + QString::fromLatin1(account.toUtf8().toHex());
}

// The mapping before it was one to one: every job number as it is, so "x2e2e" and ".." met.
QString LegacyFolderName(const QString& account) {
    return IsJobNumber(account) ? account : HexName(account);
}

// A legacy name that two accounts had: a job number "x<hex>" whose hex is another account's text.
bool IsSharedLegacyName(const QString& name) {
    if (!name.startsWith(QLatin1Char('x')) || !IsJobNumber(name)) {
        return false;
    }
    const QByteArray hex = name.mid(1).toLatin1();
    for (const char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    if (hex.size() % 2 != 0) {
        return false;
    }
    const QString other = QString::fromUtf8(QByteArray::fromHex(hex));
    return other.toUtf8().toHex() == hex && LegacyFolderName(other) == name;
}

fs::path PathOf(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

QString Base(const std::string& folder) {
    return QFile::decodeName(folder.c_str()) + kAgents;
}

void MakeTreePrivate(const fs::path& folder) {
    base::MakePrivate(folder.string());
    std::error_code ignored;
    for (fs::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored)) {
        base::MakePrivate(it->path().string());
    }
}

bool CopyTree(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::copy(from, to, fs::copy_options::recursive, error);
    if (error) {
        fs::remove_all(to, error);
        return false;
    }
    return true;
}

// rename(2), or a copy and a removal when the two are on different file systems.
bool MoveTree(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) {
        return true;
    }
    if (!CopyTree(from, to)) {
        return false;
    }
    fs::remove_all(from, error);
    return true;
}

// Brings an earlier version's folder of this account to `target`, once: only while `target` does
// not exist. A folder both accounts of a shared legacy name may have used is copied, so that the
// other one still finds it; any other is moved.
void BringEarlierFolder(const QString& account, const QString& target) {
    std::error_code error;
    const fs::path to = PathOf(target);
    if (fs::exists(to, error)) {
        return;
    }
    const QString legacy = LegacyFolderName(account);
    const QString settings = Base(base::AgentSettingsFolder());
    const QString state = Base(base::StateFolder());
    for (const QString& earlier : {settings + legacy, settings + AgentFolderName(account), state + legacy}) {
        const fs::path from = PathOf(earlier);
        if (earlier == target || !fs::is_directory(from, error)) {
            continue;
        }
        base::MakeFolders(to.parent_path().string(), base::Privacy::OwnerOnly);
        const bool shared = IsSharedLegacyName(legacy);
        if (!(shared ? CopyTree(from, to) : MoveTree(from, to))) {
            qWarning("q5: the agent's files in %s could not be brought to %s; they stay there",
                     qPrintable(earlier), qPrintable(target));
            return;
        }
        MakeTreePrivate(to);
        qWarning("q5: the agent's files were %s from %s to %s", shared ? "copied" : "moved",
                 qPrintable(earlier), qPrintable(target));
        return;
    }
}

}  // namespace

QString AgentFolderName(const QString& account) {
    return IsJobNumber(account) && !account.startsWith(QLatin1Char('x')) ? account : HexName(account);
}

QString AgentFolder(const QString& account) {
    return Base(base::StateFolder()) + AgentFolderName(account) + QLatin1Char('/');
}

QString AgentFile(const QString& account, const QString& name) {
    const QString folder = AgentFolder(account);
    BringEarlierFolder(account, folder.chopped(1));
    // agents/ first, so the account's folder is never open to others, not even while it is made.
    for (const QString& own : {Base(base::StateFolder()), folder}) {
        const std::string path = PathOf(own).string();
        base::MakeFolders(path, base::Privacy::OwnerOnly);
        base::MakePrivate(path);
    }
    const QString file = folder + name;
    base::MakePrivate(PathOf(file).string());
    return file;
}

}  // namespace q5
