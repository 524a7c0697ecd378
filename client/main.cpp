#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <QAccessible>
#include <QApplication>

#include "base/platform/CoreDumps.h"
#include "base/platform/FileLayout.h"
#include "base/qt/ProgramStart.h"
#include "client/platform/BrowserComposition.h"
#include "client/session/MainWindowLink.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/workspace/frmMain.h"

namespace {

const char kUsage[] =
    "usage: q5 [Qt options: -platform NAME, -display :N, -style NAME ...] [--webEngineArgs ARG...]\n"
    "The agent workstation: the login dialog, then the main window with the softphone bar and the\n"
    "CRM browser. Its files (config.ini, pbxtype.ini, q5.ini, lock.ini, Log2/, Log3/) are those of\n"
    "the program folder, or Q5_PROGRAM_DIR; see the README's \"The program folder\".\n"
    "  --webEngineArgs ARG...  the rest goes to the browser engine (Chromium options)\n"
    "  --version               the version deployed on this machine\n"
    "  -h, --help              this text\n"
    "Qt's and the browser engine's own messages are off unless QT_LOGGING_RULES (or a --log-level in\n"
    "QTWEBENGINE_CHROMIUM_FLAGS) says otherwise.\n";

}  // namespace

int main(int argc, char** argv) {
    if (q5::base::AsksForHelp(argc, argv)) {
        q5::base::PrintUsage(kUsage);
        return 0;
    }
    // Asked without a display: what is deployed on this machine.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", q5::VersionLine().toUtf8().constData());
        return 0;
    }
    // Before anything holds the password: a core file would keep it.
    if (!q5::base::ForbidCoreDumps())
        qWarning("q5: the core file limit could not be set to 0");
    q5::base::KeepNewFilesPrivateWhenPackaged();
    q5::base::QuietDefaultLogs();
    q5::PrepareBrowserComposition();
    // The web engine's sandbox refuses to start as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    if (const QStringList unknown = q5::base::UnknownArguments(argc, argv); !unknown.isEmpty()) {
        q5::base::RefuseArguments("q5", unknown, kUsage);
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("q5"));
    q5::base::InstallQtTranslation(app);
    // Lets screen readers reach the forms even on desktops that do not announce AT-SPI.
    QAccessible::setActive(true);
    // The session loads the main window behind the login dialog through this.
    q5::SetMainWindowFactory([] { return new frmMain; });
    return q5::Main();
}
