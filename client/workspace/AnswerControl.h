#pragma once
// The answer button (接听) of the softphone bar. A softphone back-end has no handset to lift, so
// while a call rings at the agent the bar answers it through the control (cmdOffHook); once the
// call is answered, ends or the link goes, the button greys. With any other back-end the switch
// answers through the handset and the button is not on the bar. Owned by the main window, on the
// UI thread.

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QRect;
class QWidget;

namespace q5 {
class PictureButton;
}

namespace q5::workspace {

// The back-end that pbxtype.ini selects is a softphone: PBX type 0 hosting the SIP back-end.
bool IsSoftphoneBackEnd(const QStringList& pbxTypeLayers);

class CallControlsWindow;

class AnswerControl : public QObject {
    Q_OBJECT
  public:
    // Puts the button on bar and its item (key F1) first into menu when the back-end is a
    // softphone; otherwise the button stays hidden and the menu has no item.
    AnswerControl(CallControlsWindow& window, QWidget* bar, QMenu* menu, bool softphone);

    bool onBar() const { return onBar_; }
    q5::PictureButton* button() const { return button_; }
    // The key that presses it (F1); none while it is not on the bar.
    QKeySequence key() const;
    void Place(const QRect& where);

    // Offers the button while a call rings at the agent (the control's events call it too).
    void Refresh();

  private:
    void Pressed();

    CallControlsWindow& window_;
    q5::PictureButton* button_ = nullptr;
    QAction* action_ = nullptr;  // only on a softphone's bar
    bool onBar_ = false;
};

}  // namespace q5::workspace
