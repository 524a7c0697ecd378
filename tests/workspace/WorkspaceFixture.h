#pragma once
// One signed-in workspace per test: a temp program folder with the control registered, the
// stand-in CTI server and CRM on loopback, scripted message boxes and a manual clock, and the
// real login dialog signing in so that the main window opens the CRM home page.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ClientTestSupport.h"
#include "CrmServer.h"
#include "MainWindowParts.h"
#include "WorkspaceTestSupport.h"
#include "sim/cti/CtiServer.h"

class frmMain;
class QWebEngineView;

namespace q5::test {

// The mobile number most tests ring with.
inline const QString M = QStringLiteral("13912345678");

class WorkspaceTest : public q5::test::ClientTest, public MainWindowParts {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Signs in through the login dialog; the CTI login and the home page are done when it returns.
    void SignIn(const std::string& otherDtm = "gsTelHide=1\r\ngsWx=9", bool expectCtiLogin = true);
    frmMain& main() const;
    // The main window as it stands behind the login dialog, nobody signed in.
    void OpenMainOnly();

    // Requests of the CRM to a path, and of the CTI server by name.
    std::vector<crm::RequestRecord> CrmRequests(const std::string& path) const {
        return crm->RequestsTo(path);
    }
    bool WaitCrm(const std::string& path, size_t count = 1) const;
    bool WaitCti(const std::string& name, size_t count = 1) const;
    // Until the main window's web requests have all been answered (their answers applied).
    bool WaitWindowRequests() const;
    std::vector<q5::sim::DecodedRequest> CtiRequests(const std::string& name) const;

    // Runs a script in the home tab and waits for the page to have run it.
    void RunInHome(const QString& script);
    // A number as the CRM expects it in a web address.
    QString Scrambled(const QString& tel) const;

    std::unique_ptr<crm::CrmServer> crm;
    std::unique_ptr<q5::sim::CtiServer> cti;
};

}  // namespace q5::test
