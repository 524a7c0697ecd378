// Test main of the whole-workstation tests: a QApplication for the in-process parts (the client
// offscreen, the event loop that runs while the real programs talk to this process's servers).

#include "ClientTestSupport.h"

int main(int argc, char** argv) {
    return q5::test::RunClientTests(argc, argv);
}
