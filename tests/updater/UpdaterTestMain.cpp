#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Test discovery lists the tests without the environment that ctest gives the runs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("upgrade");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
