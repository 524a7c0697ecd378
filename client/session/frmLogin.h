#pragma once
// The login dialog: account, password and the displayed verification code, with a folding panel
// of connection settings. Signs the agent in to the web CRM and starts the CTI login.

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "client/platform/HttpService.h"
#include "client/platform/PictureButton.h"

namespace q5 {
class MainWindowLink;
}

class frmLogin : public QDialog {
    Q_OBJECT
  public:
    explicit frmLogin(QWidget* parent = nullptr);
    ~frmLogin() override;

    // The version check at load handed over to the updater: the program ends.
    bool endsProgram() const { return endsProgram_; }
    // A login succeeded: the program runs on with the main window.
    bool keepsRunning() const { return loggedIn_; }

    bool CheckSettings();
    QString getLocalMac() const;
    void LoginAttempt();
    void NewCode();

    // Controls, named as the form has them.
    QLineEdit* txtaccount;
    QLineEdit* txtuserpwd;
    QLineEdit* txtcode;
    QLabel* lblcode;
    QLabel* Picture1;
    QLabel* lbmsg;
    QLabel* Label2;
    q5::PictureButton* Piclogin;
    q5::PictureButton* Piccancel;
    q5::PictureButton* Picsetup;
    QWidget* Picture2;
    QLineEdit* txtip;
    QLineEdit* txtport;
    QLineEdit* txtfenji;
    QLineEdit* txtserverIP;
    QLineEdit* txtserverPort;
    QComboBox* Combo1;
    q5::PictureButton* Image1;
    q5::PictureButton* Image2;

    // Dialog state.
    bool isChanged = false;
    bool isQuit = false;
    bool isIpServer = false;
    QString lockAccount;
    QDateTime lockTime;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void BuildControls();
    void Form_Load();
    void StartVersionCheck(q5::MainWindowLink& main);
    // A web request of the login, waited for while the dialog goes on; nullopt once it is closed.
    std::optional<q5::HttpResult> Ask(const QString& url);
    void Activate();
    void OpenPanel();
    void ClosePanel();
    bool CheckLoginInput();
    bool ClientLockHolds(const QString& account) const;
    void ActOnAnswer(const QString& answer, const QString& account);
    void SuccessSteps();
    void ConfigureControl(q5::MainWindowLink& main);
    void OnFocusWindowChanged(QWindow* w);

    bool endsProgram_ = false;
    bool loggedIn_ = false;
    bool capsLock_ = false;
    bool shownOnce_ = false;
    QPointer<QWindow> lastFocusWindow_;
    int panelHeight_ = 0;
};
