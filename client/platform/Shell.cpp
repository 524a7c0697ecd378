/*
 * Starts programs and desktop openers as detached processes, after checking what is asked for.
 * QtShell's methods test the name or address first, then all end in StartForAgent, directly or by
 * way of OpenWithDesktop. RecordingShell notes each request in its lists instead and answers with
 * its result flag, applying the same name and web address checks.
 */
#include "client/platform/Shell.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cstring>

#include "base/platform/DetachedStart.h"
#include "base/platform/FileLayout.h"
#include "client/platform/ProgramFolder.h"

namespace q5 {

namespace {
// Only a plain file name of the program folder may be started: no path can sneak in.
bool IsPlainFileName(const QString& name) {
    // Without a slash, "." and ".." are the only names left that would lead to a folder instead of
    // an entry in it.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}
bool IsWebAddress(const QUrl& url) {
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// What q5 starts for the agent runs with the umask q5 was started with, not q5's own 077.
bool StartForAgent(const QString& program, const QStringList& arguments, const QString& folder) {
    base::DetachedStart start{program.toStdString(), {}, folder.toStdString(), base::StartedUmask()};
    for (const QString& a : arguments)
        start.arguments.push_back(a.toStdString());
    // Zero means started; any other value is an error number that strerror can put into words.
    const int why = base::StartDetached(start);
    if (why != 0)
        qWarning("q5: cannot start %s: %s", qPrintable(program), std::strerror(why));
    return why == 0;
}

// The desktop's own opener, else (a web address) Debian's choice of browser.
bool OpenWithDesktop(const QUrl& url, const std::vector<const char*>& openers) {
    // The first opener installed decides the result: if it fails to start, the next one is not
    // tried.
    for (const char* name : openers) {
        const QString opener = QStandardPaths::findExecutable(QLatin1String(name));
        if (!opener.isEmpty())
            return StartForAgent(opener, {url.toString(QUrl::FullyEncoded)}, QString());
    }
    // The list must not be empty, because the message names its first entry.
    qWarning("q5: cannot open a %s: address outside q5: %s is not installed", qPrintable(url.scheme()),
             openers.front());
    return false;
}
}  // namespace

bool QtShell::StartProgram(const QString& fileName) {
    if (!IsPlainFileName(fileName))
        return false;
    const QString path = ProgramFolder() + fileName;
    if (!QFileInfo(path).isExecutable())
        return false;
    return StartForAgent(path, {}, ProgramFolder());
}

bool QtShell::OpenUrl(const QString& url) {
    const QUrl u(url);
    return IsWebAddress(u) && OpenWithDesktop(u, {"xdg-open", "x-www-browser"});
}

bool QtShell::OpenOutside(const QUrl& url) {
    // An address without a scheme, such as "page.html", is refused here.
    return url.isValid() && !url.scheme().isEmpty() && OpenWithDesktop(url, {"xdg-open"});
}

bool RecordingShell::StartProgram(const QString& fileName) {
    started.push_back(fileName);
    // The name was recorded above even if it is refused here, so started also lists rejected
    // requests.
    return result && IsPlainFileName(fileName);
}

bool RecordingShell::OpenUrl(const QString& url) {
    opened.push_back(url);
    return result && IsWebAddress(QUrl(url));
}

bool RecordingShell::OpenOutside(const QUrl& url) {
    openedOutside.push_back(url.toString());
    return result;
}

}  // namespace q5
