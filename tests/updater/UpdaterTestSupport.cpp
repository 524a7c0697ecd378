/*
 * Gives the updater tests their files, program images and settings, and stands in for the user and
 * the client start. runUntil() turns the event loop, which also lets the message box watcher's
 * timer fire.
 */
#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include "updater/ProgramImage.h"

namespace upgrade::test {

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A failed ASSERT returns from this function only; the calling test is marked failed but goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A size below the head read from the test program does not shorten it, since a negative count
// makes an empty padding.
QByteArray nativeProgram(qsizetype size, char fill) {
    QByteArray program = readFile("/proc/self/exe").left(kProgramHeadSize);
    program.append(QByteArray(size - program.size(), fill));
    return program;
}

QByteArray configIni(const QString& host, const QString& port, const QString& protocol) {
    return QString(
               "Ip:127.0.0.1\r\nPort:1\r\nfenji:8001\r\naccount:a1\r\nserverIP:%1\r\nserverPort:%2\r\n"
               "protocol:%3\r\n")
        .arg(host, port, protocol)
        .toLatin1();
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds without
    // processing events.
    while (!done()) {
        if (clock.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

MessageBoxWatcher::MessageBoxWatcher() {
    poll_.setInterval(5);
    // A modal box runs its own event loop, in which this timer still fires; that is how a box gets
    // closed while the code that opened it is blocked.
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        shown_.append({box->icon(), box->windowTitle(), box->text()});
        box->accept();
    });
    poll_.start();
}

bool RecordingStarter::start(const QString& programFile) {
    starts.append({programFile, readFile(programFile)});
    return succeeds;
}

}  // namespace upgrade::test
