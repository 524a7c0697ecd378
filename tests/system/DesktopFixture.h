#pragma once
// One desktop run's world: a temporary root with an isolated environment, the stand-in CRM and CTI
// server on loopback, and a program folder for the real q5 pointing at both. A test gives `crm` its
// accounts and routes first, then calls Open().

#include <gtest/gtest.h>

#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <iostream>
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

// The virtual screen of a run, as a test parameter.
struct Screen {
    int width;
    int height;
};

inline void PrintTo(const Screen& s, std::ostream* os) {
    *os << s.width << "x" << s.height;
}

inline std::string ScreenName(const ::testing::TestParamInfo<Screen>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// A failed run keeps its output folder (screenshots, q5's and the desktop's output) in the build
// tree, since the temporary root goes with the test.
inline void KeepOutputOfFailedRun(const QTemporaryDir& tmp) {
    if (!::testing::Test::HasFailure())
        return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString run =
        QStringLiteral("%1.%2")
            .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))
            .replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString kept = QStringLiteral(Q5_BUILD_DIR "/Testing/desktop-runs/") + run;
    QDir(kept).removeRecursively();
    if (CopyProgramFolder(tmp.filePath(QStringLiteral("out")), kept))
        std::cerr << "the run's output is kept in " << kept.toStdString() << "\n";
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
