#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <QAccessible>
#include <QApplication>

#include "client/platform/BrowserComposition.h"
#include "client/platform/QtTranslation.h"
#include "client/session/MainWindowLink.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/workspace/frmMain.h"
#include "link/platform/CoreDumps.h"

int main(int argc, char** argv) {
    // Asked without a display: what is deployed on this machine.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", q5::VersionLine().toUtf8().constData());
        return 0;
    }
    // Before anything holds the password: a core file would keep it.
    if (!q5::link::ForbidCoreDumps())
        qWarning("q5: the core file limit could not be set to 0");
    q5::PrepareBrowserComposition();
    // The web engine's sandbox refuses to start as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("q5"));
    q5::InstallQtTranslation(app);
    // Lets screen readers reach the forms even on desktops that do not announce AT-SPI.
    QAccessible::setActive(true);
    // The session loads the main window behind the login dialog through this.
    q5::SetMainWindowFactory([] { return new frmMain; });
    return q5::Main();
}
