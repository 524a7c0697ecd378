#pragma once
// What the desk keeps beside the softphone bar: the recent-calls list, the link's health in the
// status bar, the tray icon with the agent's state, and desktop notifications while q5 is in the
// background. It follows the control's events after the window has applied them: the link by the
// control's reports, the calls as the softphone took them.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

#include "client/workspace/LinkHealth.h"
#include "client/workspace/RecentCallsDialog.h"

class QTimer;

namespace q5 {
class DesktopTray;
class StatusPanels;
}  // namespace q5

namespace q5::workspace {

class Softphone;
struct SoftphoneEffects;

enum class AgentState { LinkDown, Ringing, Talking, NoDisturb, Ready };
// The tray's tooltip for a state.
QString AgentStateText(AgentState state);

class DeskCompanion : public QObject {
    Q_OBJECT
  public:
    struct Context {
        const Softphone* phone = nullptr;
        std::function<QString(const QString&)> mask;  // MaskTel with the window's mode
        std::function<QDateTime()> now;
        std::function<bool()> windowActive;
        std::function<QString()> account;
        std::function<void()> restoreWindow;  // the tray icon's click
    };
    DeskCompanion(Context context, int reconnectMs, q5::StatusPanels* status, QObject* parent);
    ~DeskCompanion() override;

    // fx: what the softphone made of the event.
    void AfterControlEvent(int dispid, const SoftphoneEffects& fx);
    void Dialled(const QString& number);
    // Do-not-disturb or anything else of the state changed outside an event.
    void StateChanged();
    // Once a second while the link is down (a timer of its own; tests call it after moving the clock).
    void RefreshLinkLine();

    RecentCallsStore& recent();
    void ClearRecentCalls();

    const LinkHealth& linkHealth() const { return health_; }
    AgentState state() const { return state_; }
    q5::DesktopTray* tray() const { return tray_; }

  private:
    AgentState CurrentState() const;
    void CallEnded();
    void NotifyInBackground(const QString& summary, const QString& body);

    Context context_;
    LinkHealth health_;
    RecentCallsStore recent_;
    AgentState state_ = AgentState::LinkDown;
    bool linkUp_ = false;
    q5::StatusPanels* status_;
    int announcedAttempts_ = -1;  // the attempts the line last told of; -1 while it is hidden
    QTimer* linkTimer_ = nullptr;
    q5::DesktopTray* tray_ = nullptr;
};

}  // namespace q5::workspace
