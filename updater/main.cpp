#include <QApplication>
#include <QFile>

#include "link/platform/ProgramFolder.h"
#include "updater/ClientProcesses.h"
#include "updater/ClientStarter.h"
#include "updater/Form1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("upgrade");
    QApplication::setApplicationDisplayName("upgrade");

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
