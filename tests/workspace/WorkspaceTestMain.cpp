// Test main of the workspace: a QApplication that can host the browser engine offscreen.

#include "ClientTestSupport.h"

int main(int argc, char** argv) {
    return q5::test::RunClientTests(argc, argv);
}
