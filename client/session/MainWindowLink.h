#pragma once
// What the session's dialogs need of the main window, which loads behind the login dialog and
// outlives it: the members other windows set, its web client and CTI control, and its closing.
// The workspace implements it; the session never includes the workspace.

#include <QDateTime>
#include <QString>
#include <functional>

#include "client/platform/ControlHost.h"
#include "client/platform/QtHttpService.h"

class QWidget;

namespace q5 {

// Members of the main window that the login, the lock dialogs and the About box set or read.
struct MainWindowMembers {
    // Set by the login dialog.
    QString localMac;
    QString verifyUrl;
    short intTelHide = 0;
    QString strWX;
    // Idle lock: last activity, minutes (0 never), and whether the lock screen is open.
    QDateTime lasttime;
    short lockInt = 0;
    bool isLockShown = false;
    // Cleared by the About box and the lock dialogs so that closing them does not reload the page.
    bool isRefresh = true;
};

class MainWindowLink : public MainWindowMembers {
  public:
    virtual QWidget* form() = 0;
    // Inet1, shared with the dialogs, and the CTI control Telvane1 (nullptr before the load).
    virtual QtHttpService& http() = 0;
    virtual ControlHost* control() = 0;
    // The login completed: the workspace opens now, once.
    virtual void OpenWorkspace() = 0;
    // The password the control's login passes on for `user` ("extension,account"): none for the
    // CTI link, the SIP phone's for the SIP back-end (its registration; the sign-in password by
    // default).
    virtual QString PhoneLoginPassword(const QString& user, const QString& signInPassword) = 0;

  protected:
    ~MainWindowLink() = default;
};

// The loaded main window, or nullptr.
MainWindowLink* LoadedMainWindow();
// The loaded main window, loaded now through the program's factory when there is none.
MainWindowLink& LoadMainWindow();
// The program (or a test) says how a main window is made; the window reports itself loaded and gone.
void SetMainWindowFactory(std::function<MainWindowLink*()> make);
void SetLoadedMainWindow(MainWindowLink* window);

}  // namespace q5
