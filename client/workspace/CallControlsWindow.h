#pragma once
// What the call controls that join the softphone bar (hold and consultation, the answer button, the
// keys) need of the main window they sit on: the softphone state, the CTI control, the number box
// and the lock screen. The main window implements it; the controls reach none of its widgets but
// those it hands them (the buttons the keys press).

#include <QAbstractButton>
#include <QString>

class QAction;

namespace q5 {
class ControlHost;
}

namespace q5::workspace {

class Softphone;
struct SoftphoneEffects;

class CallControlsWindow {
  public:
    virtual Softphone& softphone() = 0;
    // Shows and sends what a transition of the softphone asks (the status line, the switch's
    // requests), as the window does for the control's events.
    virtual void Follow(const SoftphoneEffects& fx) = 0;
    // The CTI control the commands go to (Telvane1).
    virtual ControlHost& telephone() = 0;
    // The number box's text as typed (txtTel).
    virtual QString typedNumber() const = 0;
    // No extension to transfer or consult to: asks for one, as the transfer button does, and puts
    // the focus into the number box.
    virtual void AskForTransferTarget() = 0;
    // The lock screen is up: no key and no menu item may press anything.
    virtual bool isLocked() const = 0;
    virtual void LockNow() = 0;
    // The window answers to the action's key wherever its focus is.
    virtual void TakeKey(QAction* action) = 0;

  protected:
    ~CallControlsWindow() = default;
};

// A press that a key or a menu item makes: nothing while the lock screen is up (a disabled button
// ignores it, as it ignores the mouse).
inline void PressUnlessLocked(const CallControlsWindow& window, QAbstractButton* button) {
    if (!window.isLocked()) {
        button->click();
    }
}

}  // namespace q5::workspace
