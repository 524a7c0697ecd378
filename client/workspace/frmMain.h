#pragma once
// The main window: the agent's workspace for as long as the client runs. It loads behind the
// login dialog and owns the CTI control Telvane1 and the web client Inet1 that the dialogs use.

#include <QDateTime>
#include <QMainWindow>
#include <QString>
#include <memory>

#include "ControlHost.h"
#include "QtHttpService.h"

class frmMain : public QMainWindow {
    Q_OBJECT
  public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The loaded main window, or nullptr.
    static frmMain* instance();

    // Set by the login dialog.
    QString localMac;
    QString verifyUrl;
    short intTelHide = 0;
    QString strWX;
    // Idle lock.
    QDateTime lasttime;
    short lockInt = 0;
    bool isLockShown = false;  // the lock screen is open; the timer must not open a second one
    // Cleared by the About box and the lock dialogs so that closing them does not reload the page.
    bool isRefresh = true;
    bool isCtiLogin = false;
    short lineId = 0;

    q5::ControlHost* Telvane1 = nullptr;
    std::unique_ptr<q5::QtHttpService> Inet1;

    // Ends the web and CTI sign-in; before a normal close.
    void SignOut();

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    void Form_Load();
    short ReadLockIni() const;
};
