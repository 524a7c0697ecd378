#include <QApplication>
#include <QFile>
#include <cstdio>

#include "base/platform/CoreDumps.h"
#include "base/platform/FileLayout.h"
#include "base/platform/ProgramFolder.h"
#include "base/qt/ProgramStart.h"
#include "updater/ClientProcesses.h"
#include "updater/ClientStarter.h"
#include "updater/Form1.h"

namespace {

const char kUsage[] =
    "usage: upgrade [Qt options: -platform NAME, -display :N ...]\n"
    "The updater of q5, started by q5 when the CRM offers a newer version: it ends this folder's\n"
    "running q5, and when 开始升级 is pressed downloads the new q5 from the CRM server named in\n"
    "config.ini, checks it and puts it in place, then starts q5 again. It takes no arguments;\n"
    "q5.ini [upgrade] holds its settings (see updater/README.md).\n"
    "  -h, --help   this text\n";

}  // namespace

int main(int argc, char* argv[]) {
    if (q5::base::AsksForHelp(argc, argv)) {
        q5::base::PrintUsage(kUsage);
        return 0;
    }
    if (!q5::base::ForbidCoreDumps())
        std::fprintf(stderr, "upgrade: the core file limit could not be set to 0\n");
    // The package manager owns a packaged install's programs: the updater neither ends the agent's
    // clients nor touches the folder, and says who installs updates there.
    if (q5::base::CurrentLayout() == q5::base::Layout::Packaged) {
        std::fprintf(stderr, "upgrade: 本机的q5由系统管理员以软件包安装和升级，请联系管理员安装新版本。\n");
        return 2;
    }
    q5::base::QuietDefaultLogs();
    QApplication app(argc, argv);
    if (const QStringList unknown = q5::base::UnknownArguments(argc, argv); !unknown.isEmpty()) {
        q5::base::RefuseArguments("upgrade", unknown, kUsage);
        return 2;
    }
    QApplication::setApplicationName("upgrade");
    QApplication::setApplicationDisplayName("upgrade");
    q5::base::InstallQtTranslation(app);

    upgrade::ProcClientEnder ender;
    upgrade::DetachedClientStarter starter;
    upgrade::Form1Setup setup;
    setup.programFolder = QFile::decodeName(q5::base::ProgramFolder().c_str());
    setup.ender = &ender;
    setup.starter = &starter;
    upgrade::Form1 form(setup);
    form.show();
    return app.exec();
}
