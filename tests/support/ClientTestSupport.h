#pragma once
// What the client's tests share: the process set-up the browser engine needs, and per test a temp
// program folder holding the class registry, the platform services as scripted stand-ins, a fresh
// session record and default settings.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>

#include "Clock.h"
#include "MessageBoxes.h"
#include "NetworkAdapters.h"
#include "Shell.h"
#include "Sound.h"

namespace q5::test {

// Before the QApplication: the engine's sandbox cannot start as root (containers, CI) and the tests
// load loopback pages only; widgets go offscreen unless the caller chose a platform.
void PrepareBrowserEnvironment();
// A test main for suites that host the browser engine.
int RunClientTests(int argc, char** argv);

// Registers the control module in this test's class registry, as the installer's regsvr does.
void RegisterControl(const std::string& modulePath);

class ClientTest : public ::testing::Test {
  protected:
    void SetUp() override;

    QString File(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    QTemporaryDir dir;
    q5::ScriptedMessageBoxes boxes;
    q5::RecordingShell shell;
    q5::RecordingSound sound;
    // Tuesday: the login dialog's version check does not run unless a test moves the clock.
    q5::ManualClock clock{QDateTime(QDate(2026, 12, 22), QTime(10, 0, 0))};
    q5::FixedNetworkAdapters adapters{QStringLiteral("00-1A-2B-3C-4D-5E")};
};

}  // namespace q5::test
