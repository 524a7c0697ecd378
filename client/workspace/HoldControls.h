#pragma once
// The hold and consultation buttons of the softphone bar and their menu items. The softphone state
// decides what a press asks of the switch; the switch's reports (which the softphone follows)
// decide what the buttons show. A request the switch does not confirm in time is given up here.
// Lives as long as the bar it sits on, on the UI thread.

#include <QObject>
#include <QString>
#include <QVariantList>

class QAction;
class QRect;
class QMenu;
class QTimer;
class QWidget;

namespace q5 {
class PictureButton;
}

namespace q5::workspace {

struct HoldFace {
    QString imageKey;  // base key of the picture while enabled
    QString name;      // accessible name and menu text
    bool enabled = false;
};
struct HoldFaces {
    HoldFace hold;
    HoldFace consult;
};
class CallControlsWindow;
class Softphone;
struct ConsultStep;
// completeOffered: the back-end in force can hand a consulted customer over.
HoldFaces HoldFacesFor(const Softphone& phone, bool completeOffered);

class HoldControls : public QObject {
    Q_OBJECT
  public:
    // Puts the two buttons on bar and their items into menu.
    HoldControls(CallControlsWindow& window, QWidget* bar, QMenu* menu);

    // Moves the two buttons to where the bar's fitting put them.
    void Place(const QRect& hold, const QRect& consult);

    q5::PictureButton* holdButton() const { return hold_; }
    q5::PictureButton* consultButton() const { return consult_; }
    QAction* holdAction() const { return holdAction_; }
    QAction* consultAction() const { return consultAction_; }

    // Shows the faces for the softphone state as it stands now (the control's events call it too).
    void Refresh();
    // Sends what the step asks of the switch and waits for its answer; tells the agent of a refusal.
    void Apply(const ConsultStep& step);

  private:
    void HoldPressed();
    void ConsultPressed();
    void AnswerOverdue();
    void OnControlEvent(int dispid);

    CallControlsWindow& window_;
    q5::PictureButton* hold_ = nullptr;
    q5::PictureButton* consult_ = nullptr;
    QAction* holdAction_ = nullptr;
    QAction* consultAction_ = nullptr;
    QTimer* answerDue_ = nullptr;  // the bound of the request awaited
    int awaited_ = 0;
    bool completeOffered_ = true;
};

}  // namespace q5::workspace
