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
    const int why = base::StartDetached(start);
    if (why != 0)
        qWarning("q5: cannot start %s: %s", qPrintable(program), std::strerror(why));
    return why == 0;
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
    if (!IsWebAddress(u))
        return false;
    // The desktop's own opener, else Debian's choice of browser.
    for (const char* name : {"xdg-open", "x-www-browser"}) {
        const QString opener = QStandardPaths::findExecutable(QLatin1String(name));
        if (!opener.isEmpty())
            return StartForAgent(opener, {u.toString(QUrl::FullyEncoded)}, QString());
    }
    qWarning("q5: neither xdg-open (xdg-utils) nor x-www-browser is installed: no browser to open");
    return false;
}

bool RecordingShell::StartProgram(const QString& fileName) {
    started.push_back(fileName);
    return result && IsPlainFileName(fileName);
}

bool RecordingShell::OpenUrl(const QString& url) {
    opened.push_back(url);
    return result && IsWebAddress(QUrl(url));
}

}  // namespace q5
