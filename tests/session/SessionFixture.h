#pragma once
// One temp program folder, scripted platform services and a stand-in CRM per test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "Clock.h"
#include "CrmServer.h"
#include "MessageBoxes.h"
#include "NetworkAdapters.h"
#include "Shell.h"
#include "Sound.h"
#include "frmLogin.h"

namespace q5test {

void EnsureApp();

// Runs `act` on the next modal dialog of type T once it shows (the caller then blocks in exec()).
template <class T>
void OnNextModal(std::function<void(T*)> act);
void OnNextModalWidget(std::function<bool(QWidget*)> act);

class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the stand-in CRM with one strong-password account "agent01" / "Secret123".
    void StartCrm(crm::CrmOptions options = {});
    // config.ini pointing at the stand-in CRM.
    void WriteConfig(const QString& protocol = QStringLiteral("http"),
                     const QString& host = QStringLiteral("127.0.0.1"));
    // Main's reading steps, then the dialog as Main would show it.
    std::unique_ptr<frmLogin> OpenLogin();
    // Types the boxes as an agent would and clicks the login button.
    void Login(frmLogin& login, const QString& account, const QString& password, const QString& code = {});
    QString File(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QByteArray ReadFile(const QString& name) const;

    QTemporaryDir dir;
    q5::ScriptedMessageBoxes boxes;
    q5::RecordingShell shell;
    q5::RecordingSound sound;
    // Tuesday: the login dialog's version check does not run unless a test moves the clock.
    q5::ManualClock clock{QDateTime(QDate(2026, 12, 22), QTime(10, 0, 0))};
    q5::FixedNetworkAdapters adapters{QStringLiteral("00-1A-2B-3C-4D-5E")};
    std::unique_ptr<crm::CrmServer> crm;
};

template <class T>
void OnNextModal(std::function<void(T*)> act) {
    OnNextModalWidget([act](QWidget* w) {
        T* d = qobject_cast<T*>(w);
        if (!d)
            return false;
        act(d);
        return true;
    });
}

}  // namespace q5test
