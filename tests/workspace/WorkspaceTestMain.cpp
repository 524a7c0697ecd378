// Test main of the workspace: a QApplication that can host the browser engine offscreen, on a
// desktop-sized screen (the offscreen platform's own screen is narrower than any agent's).

#include <QByteArray>

#include "ClientTestSupport.h"

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + Q5_DESKTOP_SCREEN);
    return q5::test::RunClientTests(argc, argv);
}
