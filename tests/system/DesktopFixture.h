#pragma once
// One desktop run's world: a temporary root with an isolated environment, the stand-in CRM and CTI
// server on loopback, and a program folder for the real q5 pointing at both. A test gives `crm` its
// accounts and routes first, then calls Open().

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <string>

#include "CrmServer.h"
#include "SystemSupport.h"
#include "sim/cti/CtiServer.h"

namespace q5::system_test {

// Makes `version` the newest once the agent has signed in, so that the login dialog's own check
// (Mondays and Thursdays) still sees the current one. `timer` must live through the run.
inline void OfferNewerVersionAfterSignIn(crm::CrmServer& crm, QTimer& timer, const std::string& version) {
    QObject::connect(&timer, &QTimer::timeout, [&crm, &timer, version] {
        if (!crm.RequestsTo("/system/login_server.php").empty()) {
            crm.SetNewestVersion(version);
            timer.stop();
        }
    });
    timer.start(5);
}

class DesktopTest : public ::testing::Test {
  protected:
    void Open() {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(crm.Start(0));
        ASSERT_TRUE(cti.Start(0).ok);
        app = tmp.filePath(QStringLiteral("app"));
        env = IsolatedEnvironment(tmp.path());
        const QString problem = PrepareProgramFolder(app, cti.Port(), crm.port(), env);
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }

    // The CRM names `version` as its newest once the agent has sent the login: the login dialog's own
    // check (on some weekdays) finds nothing, and the About box's check finds the newer version.
    void OfferNewerVersionOnceSignedIn(const std::string& version) {
        OfferNewerVersionAfterSignIn(crm, offerNewer, version);
    }

    DesktopRun Run(const QString& script, const QStringList& args) const {
        return RunDesktopScript(tmp.path(), app, script, args, env);
    }

    QTemporaryDir tmp;
    crm::CrmServer crm;
    q5::sim::CtiServer cti;
    QString app;
    QProcessEnvironment env;
    QTimer offerNewer;
};

}  // namespace q5::system_test
