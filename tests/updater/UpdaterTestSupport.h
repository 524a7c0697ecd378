#pragma once

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <functional>

#include "tests/support/LogCapture.h"
#include "updater/ClientProcesses.h"
#include "updater/ClientStarter.h"

namespace upgrade::test {

// A program image for this machine: the ELF header of the running test program, padded to
// `size` bytes with `fill`.
QByteArray nativeProgram(qsizetype size, char fill);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// The client's config.ini pointing at a server, as the login dialog writes it.
QByteArray configIni(const QString& host, const QString& port, const QString& protocol = "http");

// Runs the event loop until `done` holds; gives up after a generous limit so that a broken
// build fails instead of hanging.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Answers every message box that opens, keeping what it said.
class MessageBoxWatcher {
  public:
    struct Shown {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };
    MessageBoxWatcher();
    const QList<Shown>& shown() const { return shown_; }

  private:
    QTimer poll_;
    QList<Shown> shown_;
};

// Records each restart together with the bytes of the program file at that moment.
class RecordingStarter : public ClientStarter {
  public:
    struct Start {
        QString programFile;
        QByteArray content;
    };
    bool start(const QString& programFile) override;
    QList<Start> starts;
    bool succeeds = true;
};

using q5::test::LogCapture;

class RecordingEnder : public ClientEnder {
  public:
    void endClients(const QString& programFile) override { ended.append(programFile); }
    QStringList ended;
};

}  // namespace upgrade::test
