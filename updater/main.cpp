#include <QApplication>
#include <QFile>
#include <cstdio>

#include "client/platform/QtTranslation.h"
#include "link/platform/CoreDumps.h"
#include "link/platform/FileLayout.h"
#include "link/platform/ProgramFolder.h"
#include "updater/ClientProcesses.h"
#include "updater/ClientStarter.h"
#include "updater/Form1.h"

int main(int argc, char* argv[]) {
    if (!q5::link::ForbidCoreDumps())
        std::fprintf(stderr, "upgrade: the core file limit could not be set to 0\n");
    // The package manager owns a packaged install's programs: the updater neither ends the agent's
    // clients nor touches the folder, and says who installs updates there.
    if (q5::link::CurrentLayout() == q5::link::Layout::Packaged) {
        std::fprintf(stderr, "upgrade: 本机的q5由系统管理员以软件包安装和升级，请联系管理员安装新版本。\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("upgrade");
    QApplication::setApplicationDisplayName("upgrade");
    q5::InstallQtTranslation(app);

    upgrade::ProcClientEnder ender;
    upgrade::DetachedClientStarter starter;
    upgrade::Form1Setup setup;
    setup.programFolder = QFile::decodeName(q5::link::ProgramFolder().c_str());
    setup.ender = &ender;
    setup.starter = &starter;
    upgrade::Form1 form(setup);
    form.show();
    return app.exec();
}
