/*
 * Turns the web server's version answer into a decision and the messages that go with it. The URL
 * builders read the session record; the caller sends the request and hands the reply's text to
 * LoginLoadVersionAnswered or AboutVersionAnswered. Both compare it with gsVersion, and true means
 * the updater was started and the caller must now close. A packaged install gets a notice and
 * false instead.
 */
#include "client/session/VersionCheck.h"

#include "base/platform/FileLayout.h"
#include "client/platform/Clock.h"
#include "client/platform/HttpService.h"
#include "client/platform/MessageBoxes.h"
#include "client/platform/Services.h"
#include "client/platform/Shell.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"

namespace q5 {

bool IsNewerVersion(const QString& answer, const QString& current) {
    // The fixed length lets plain text order stand in for number order: "100300" sorts after
    // "100299". Empty text or an error page of another length is not taken for a version.
    return answer.size() == 6 && QString::compare(answer, current, Qt::CaseSensitive) > 0;
}

bool ChecksAtLoginLoad(const QDate& today, const QString& serverIp) {
    const int day = today.dayOfWeek();  // Monday 1 ... Sunday 7
    return (day == Qt::Monday || day == Qt::Thursday) && !serverIp.isEmpty();
}

QString LoginLoadVersionUrl() {
    const SessionRecord& s = session();
    return s.gsProtocol + QStringLiteral("://") + s.gsServerIp + QLatin1Char(':') + s.gsServerPort +
           QStringLiteral("/upgrade/q5.php?t=") + TimeYYYYMMDDHHNNSS();
}

QString AboutVersionUrl() {
    const QString& base = session().gsBaseUrl;
    // Drops the seven characters of "system/" that a successful login appended. With a shorter
    // base the count stays at 0, because left() with a negative count would return the whole text.
    return base.left(qMax<qsizetype>(0, base.size() - 7)) + QStringLiteral("upgrade/q5.php?t=") +
           TimeYYYYMMDDHHNNSS();
}

namespace {

// The package manager owns a packaged install's programs: q5 never replaces itself there.
bool UpdatesItself() {
    return base::CurrentLayout() == base::Layout::Portable;
}

void TellTheAdministratorInstallsUpdates(const QString& answer) {
    services().boxes->Show({PackagedUpdateNotice(answer), QStringLiteral("有新版本"), MsgIcon::Information});
}

}  // namespace

QString PackagedUpdateNotice(const QString& answer) {
    return QStringLiteral("检测到程序有新版本") + answer +
           QStringLiteral(
               "。本机的q5由系统管理员以软件包安装和升级，请联系管理员安装新版本；"
               "当前版本可以继续使用。");
}

bool LoginLoadVersionAnswered(const QString& answer) {
    if (!IsNewerVersion(answer, session().gsVersion))
        return false;
    if (!UpdatesItself()) {
        TellTheAdministratorInstallsUpdates(answer);
        return false;
    }
    services().boxes->Show({QStringLiteral("检测到程序有新版本，请点击确定开始自动升级"),
                            QStringLiteral("有新版本"), MsgIcon::Information});
    services().shell->StartProgram(QString::fromLatin1(kUpdaterProgram));
    return true;
}

bool AboutVersionAnswered(const QString& answer) {
    // A failed request ends here without a message; "up to date" is said only for a six-character
    // answer that is not newer.
    if (answer.size() != 6)
        return false;
    if (IsNewerVersion(answer, session().gsVersion) && !UpdatesItself()) {
        TellTheAdministratorInstallsUpdates(answer);
        return false;
    }
    if (IsNewerVersion(answer, session().gsVersion)) {
        services().boxes->Show(
            {QStringLiteral("检测到程序有新版本") + answer + QStringLiteral("，请点击确定开始自动升级"),
             QStringLiteral("有新版本"), MsgIcon::Information});
        services().shell->StartProgram(QString::fromLatin1(kUpdaterProgram));
        // Cleared before the caller closes the main window, the same order that frmLogin::done and
        // frmChkPasswd::Quit keep.
        session().gsBaseUrl.clear();
        return true;
    }
    services().boxes->Show(
        {QStringLiteral("目前已经是最新版本了,无需升级。"), QString(), MsgIcon::Information});
    return false;
}

}  // namespace q5
