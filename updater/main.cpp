#include <QApplication>

#include "updater/ClientProcesses.h"
#include "updater/ClientStarter.h"
#include "updater/Form1.h"
#include "updater/ProgramFolder.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("upgrade");
    QApplication::setApplicationDisplayName("upgrade");

    upgrade::ProcClientEnder ender;
    upgrade::DetachedClientStarter starter;
    upgrade::Form1Setup setup;
    setup.programFolder = upgrade::programFolder();
    setup.ender = &ender;
    setup.starter = &starter;
    upgrade::Form1 form(setup);
    form.show();
    return app.exec();
}
