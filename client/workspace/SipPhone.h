#pragma once
// The SIP back-end's side of the main window (only with that back-end): the password its login
// registers with (SipSignIn, with the keyring and the SIP password dialog), the sound devices
// (文件 → 音频设备), and an answer that failed on a sound device. UI thread.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>

#include "client/platform/SecretStore.h"
#include "client/workspace/SipSignIn.h"

class QDialog;
class QWidget;

namespace q5::workspace {

class CallControlsWindow;

// rcommandErr's opId of an answer (cmdOffHook) that failed, as the SIP back-end reports it.
inline constexpr int kAnswerCommandOp = 0x23;

// The agent's words for an answer that failed on a sound device: which device, which q5.ini key,
// what it said, and where to choose another.
QString AudioTroubleText(const QString& key, const QString& deviceAndReason);

class SipPhone : public QObject {
    Q_OBJECT
  public:
    // The dialogs go on `dialogParent` and run through `runModal` (the window's modal loop).
    SipPhone(CallControlsWindow& window, QWidget* dialogParent, std::function<void(QDialog&)> runModal);

    // The password the back-end's login of `user` ("extension,account") is given.
    QString LoginPassword(const QString& user, const QString& signInPassword);

  private:
    void OnControlEvent(int dispid, const QVariantList& args);
    void Apply(const SipSignIn::Effects& fx);
    // The SIP password dialog, once the window is free for it (not under the lock screen).
    void Ask();
    SecretKey Key() const;

    CallControlsWindow& window_;
    QWidget* dialogParent_;
    std::function<void(QDialog&)> runModal_;
    SipSignIn signIn_;
    QString user_;
    bool keyring_ = false;  // the Secret Service answered
};

}  // namespace q5::workspace
