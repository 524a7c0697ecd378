#pragma once
// What the client's tests share: the process set-up the browser engine needs, and per test a temp
// program folder holding the class registry, the platform services as scripted stand-ins, a fresh
// session record and default settings.

#include <gtest/gtest.h>

#include <QObject>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CrmServer.h"
#include "client/platform/Clock.h"
#include "client/platform/MessageBoxes.h"
#include "client/platform/NetworkAdapters.h"
#include "client/platform/Shell.h"
#include "client/platform/Sound.h"
#include "sim/cti/CtiServer.h"

namespace q5::test {

// Before the QApplication: the engine's sandbox cannot start as root (containers, CI) and the tests
// load loopback pages only; widgets go offscreen unless the caller chose a platform.
void PrepareBrowserEnvironment();
// A test main for suites that host the browser engine.
int RunClientTests(int argc, char** argv);

// Registers the control module in this test's class registry, as the installer's regsvr does.
void RegisterControl(const std::string& modulePath);

// config.ini of a workstation whose CTI server and CRM listen on these loopback ports.
void WriteClientConfig(const QString& path, int ctiPort, int crmPort,
                       const QString& protocol = QStringLiteral("http"),
                       const QString& crmHost = QStringLiteral("127.0.0.1"));
// The stand-in CRM for a signed-in workspace, with the account "agent01" / "Secret123". Every tab
// keeps its connections open, so there are enough workers that none waits for a free one.
void StartWorkspaceCrm(std::unique_ptr<crm::CrmServer>& crm, int workers);
// What the window manager does when the login dialog closes on a sign-in: activates the main
// window, which opens the home page and asks for the figures; returns once both are in. The test
// drives the ticks itself, so the timer is stopped.
void ActivateSignedInMain(bool expectCtiLogin, const QString& homeTitle);
// The requests the CTI server received by this name, in order.
std::vector<sim::DecodedRequest> CtiRequestsNamed(const sim::CtiServer& cti, const std::string& name);

// A part of a window by its form name (its object name), as the desktop tests and a screen reader
// find it; a name the window does not have fails the test there.
template <class T = QWidget>
T& FormPart(const QObject& form, const QString& name) {
    T* part = form.findChild<T*>(name);
    if (!part) {
        throw std::logic_error("no " + std::string(T::staticMetaObject.className()) + " named " +
                               name.toStdString() + " in " + form.objectName().toStdString());
    }
    return *part;
}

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
