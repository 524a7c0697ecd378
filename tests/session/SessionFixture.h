#pragma once
// One temp program folder, scripted platform services and a stand-in CRM per test.

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>

#include "ClientTestSupport.h"
#include "CrmServer.h"
#include "client/session/frmLogin.h"

namespace q5test {

void EnsureApp();

// Runs `act` on the next modal dialog of type T once it shows (the caller then blocks in exec()).
template <class T>
void OnNextModal(std::function<void(T*)> act);
void OnNextModalWidget(std::function<bool(QWidget*)> act);

class SessionTest : public q5::test::ClientTest {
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
    QByteArray ReadFile(const QString& name) const;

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
