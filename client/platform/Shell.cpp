/*
 * Checks a program name or address before handing it to the desktop. QtShell acts on it, while
 * RecordingShell notes it and answers from its result flag, and both apply the same checks, so a
 * recorded run refuses the same malformed input.
 */
#include "client/platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "client/platform/ProgramFolder.h"

namespace q5 {

namespace {
// Only a plain file name of the program folder may be started: no path can sneak in.
bool IsPlainFileName(const QString& name) {
    // Refusing the slash stops both "/bin/sh" and "../tool"; the two dot names contain no slash
    // and need their own tests.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}
bool IsWebAddress(const QUrl& url) {
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}
}  // namespace

bool QtShell::StartProgram(const QString& fileName) {
    if (!IsPlainFileName(fileName))
        return false;
    const QString path = ProgramFolder() + fileName;
    if (!QFileInfo(path).isExecutable())
        return false;
    // True means that the process was started; how it ends is not reported.
    return QProcess::startDetached(path, {}, ProgramFolder());
}

bool QtShell::OpenUrl(const QString& url) {
    const QUrl u(url);
    if (!IsWebAddress(u))
        return false;
    return QDesktopServices::openUrl(u);
}

bool RecordingShell::StartProgram(const QString& fileName) {
    // Recorded before the check, so refused names appear in the list as well.
    started.push_back(fileName);
    return result && IsPlainFileName(fileName);
}

bool RecordingShell::OpenUrl(const QString& url) {
    opened.push_back(url);
    return result && IsWebAddress(QUrl(url));
}

}  // namespace q5
