#pragma once
// One signed-in workstation per test for the fault scenarios: the real q5 main window (offscreen)
// hosting the real control module, against the stand-in CTI server and CRM on loopback, with the
// link's intervals shortened through pbxtype.ini and the web time-out through the settings.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ClientTestSupport.h"
#include "CrmServer.h"
#include "MainWindowParts.h"
#include "sim/cti/CtiServer.h"

class frmLogin;
class frmMain;

namespace q5::system_test {

// Short enough that a test sees a keep-alive time-out (a few missed checks) and a reconnect within
// seconds, long enough that a loaded machine does not miss a heartbeat answer by accident.
inline constexpr int kHeartbeatMs = 400;
inline constexpr int kReconnectMs = 200;
// The client's web time-out, and a CRM delay well past it.
inline constexpr int kHttpTimeoutMs = 400;
inline constexpr int kSlowCrmMs = 4000;

class FaultTest : public q5::test::ClientTest, public q5::test::MainWindowParts {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Signs in through the real login dialog; returns when the CTI login and the home page are done.
    void SignIn();
    // What the window manager does when the login dialog closes; waits for the home page.
    void ActivateMain();
    // Types the account, the password and the code shown, and presses login; the message line.
    static QString PressLogin(frmLogin& login, const QString& password);
    frmMain& main() const;

    size_t CrmCount(const std::string& path) const { return crm->RequestsTo(path).size(); }
    std::vector<q5::sim::DecodedRequest> CtiRequests(const std::string& name) const;
    // A ringing call from the caller, answered; returns when the window shows it talking.
    void TakeCall(const std::string& caller);

    std::unique_ptr<crm::CrmServer> crm;
    std::unique_ptr<q5::sim::CtiServer> cti;
};

}  // namespace q5::system_test
