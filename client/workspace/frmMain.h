#pragma once
// The main window: the agent's workspace for as long as the client runs. It loads behind the
// login dialog, owns the CTI control Telvane1 and the web client Inet1 that the dialogs use, and
// carries the softphone bar above the tabbed CRM browser.

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "client/platform/ControlHost.h"
#include "client/platform/QtHttpService.h"
#include "client/session/MainWindowLink.h"
#include "client/workspace/CallControlsWindow.h"
#include "client/workspace/DeskCompanion.h"
#include "client/workspace/Softphone.h"
#include "client/workspace/WorkspaceRules.h"

class QLabel;
class QLineEdit;
class QTimer;
class QAction;
class QDialog;
class QMenu;

namespace q5 {
class ChampionBadge;
class CookieBridge;
class DialKeypad;
class FittingLabel;
class NoticeBox;
class PictureButton;
class StatusPanels;
class TabbedBrowser;
}  // namespace q5
namespace q5::workspace {
class AnswerControl;
class HoldControls;
class Shortcuts;
class SipPhone;
}  // namespace q5::workspace

class frmMain : public QMainWindow, public q5::MainWindowLink, private q5::workspace::CallControlsWindow {
    Q_OBJECT
  public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The loaded main window, or nullptr.
    static frmMain* instance();

    // Softphone state (isCtiLogin, lineId, isLineBusy, callSeconds, ...).
    const q5::workspace::Softphone& phone() const { return phone_; }
    // Recent calls, link health, tray and notifications.
    q5::workspace::DeskCompanion& desk() const { return *desk_; }

    // Ends the web sign-in, then the CTI one, then runs then; before a normal close and before
    // log-off. The window keeps answering while the CRM takes its time.
    void SignOut(std::function<void()> then);

    // Commands of the softphone bar and the menus (the buttons call these).
    void DialNumber(const QString& number);
    void DialButton();
    void HangUpButton();
    void TransferButton();
    void NoDisturbButton();
    void QueueButton();
    // A keypad key during a call on the SIP back-end: played onto the line. False when the key is
    // the number box's.
    bool PlayKeyOnLine(const QString& key);
    void HomeCommand();
    void OpenAddressCommand();
    void LogOff();
    void ShowAbout();
    void ShowLockSettings();
    // 文件 → 音频设备, with the SIP back-end.
    void ShowAudioDevices();
    void ShowBrowserOptions();
    // Opens the lock screen now (a signed-in agent leaving the desk).
    void LockNow() override;
    // The recent-calls list; opening an entry dials it through DialNumber.
    void ShowRecentCalls();
    // Help menu: the diagnostics archive, saved where the agent chooses.
    void ExportDiagnostics();

    // Notices, figures, timer, navigations.
    void ShowNotice(const QString& kind, const std::optional<QString>& count,
                    const std::optional<QString>& lastId);
    void NoticeClicked(int index);
    // Asks for the figures (unless a request of the window is running); the panels change when the
    // answer comes.
    void RefreshFigures();
    void Timer1Tick();
    void TabBeforeNavigate(const QString& address);
    void TabCommandStateChange(int command, bool enable);
    // Runs the checks of the window's activation (first activation after sign-in).
    void Form_Activate();
    // The login completed: the workspace opens now, once, whichever window had the focus before.
    void OpenWorkspace() override;

    // What the session's dialogs use (the members they set are those of MainWindowMembers).
    QWidget* form() override { return this; }
    q5::QtHttpService& http() override { return *http_; }
    q5::ControlHost* control() override { return control_; }
    QString PhoneLoginPassword(const QString& user, const QString& signInPassword) override;

    // A control event by dispatch id with its arguments in order.
    void HandleControlEvent(int dispid, const QVariantList& args);

    // The blind transfer's wait between dialling the target and hanging up.
    void setTransferWaitMs(int ms) { transferWaitMs_ = ms; }

  protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    // What the call controls that join the bar use.
    q5::workspace::Softphone& softphone() override { return phone_; }
    void Follow(const q5::workspace::SoftphoneEffects& fx) override { Apply(fx); }
    q5::ControlHost& telephone() override { return *control_; }
    QString typedNumber() const override;
    void AskForTransferTarget() override;
    bool isLocked() const override { return isLockShown; }
    void TakeKey(QAction* action) override { addAction(action); }

    // Every modal dialog of the window runs through here, so that closing the window from inside
    // the dialog never frees the dialog under its own loop.
    void RunModal(QDialog& dialog);
    void AcceptClose(QCloseEvent* e);
    void ShowFigures(const q5::HttpResult& reply);
    void SignOutCti();
    void BuildMenus();
    // An item of the window's menus. It does nothing while the lock screen is up: an assistive tool
    // triggers an item without opening its menu, which the lock screen's modality would refuse.
    QAction* AddMenuItem(QMenu* menu, const QString& text, std::function<void()> run);
    void BuildBar(QWidget* bar);
    void BuildCallControls(bool softphoneBackEnd);
    void Form_Load();
    void SetInitialImages();
    void ApplyLayout();
    void PlaceBar(const q5::workspace::BarLayout& b);
    void PlaceBadge(q5::ChampionBadge* badge, int left, int width);
    short ReadLockIni() const;
    void ReportControlProblem();
    void OpenLockScreen();
    void Apply(const q5::workspace::SoftphoneEffects& fx);
    void OfferBlindTransfer();
    // The ID argument of every command: the line the CTI login delivered.
    QVariant Line() const;
    void SendNoDisturb(bool on);
    void SetCallButtons(bool enabled);
    void ShowFace(q5::PictureButton* button, q5::workspace::CallButton kind);
    void ShowNoDisturbFace();
    void ShowQueueFace();
    void OpenCtiPage(const QString& tel, const QString& calledNumber, bool isAnswer);
    // A page's listen request: "-1" stops, a number that meets the dial rules starts.
    void Listen(const QString& number);
    QString Masked(const QString& number) const;
    QDateTime Now() const;
    void ConnectCookieStore();
    q5::workspace::DeskCompanion::Context DeskContext();
    int Tw(int twips) const;  // twips to pixels on this screen

    q5::workspace::Softphone phone_;
    // The form's controls; their form names (Telvane1, Inet1, TABWeb1, Label1, Picture3 ...) are
    // their object names.
    q5::ControlHost* control_ = nullptr;       // Telvane1
    std::unique_ptr<q5::QtHttpService> http_;  // Inet1, shared with the session's dialogs
    q5::TabbedBrowser* browser_ = nullptr;     // TABWeb1
    QWidget* bar_ = nullptr;
    q5::FittingLabel* callStatus_ = nullptr;          // Label1, the call status line
    QLineEdit* numberBox_ = nullptr;                  // txtTel
    QLineEdit* pageNumber_ = nullptr;                 // txtTel2, hidden: the number a page asks to dial
    std::array<q5::PictureButton*, 5> navigation_{};  // Picture1: home, forward, back, refresh, stop
    QLabel* callerBox_ = nullptr;                     // Picture2(0)
    q5::PictureButton* keypadOpener_ = nullptr;       // Picture2(1)
    q5::PictureButton* dialButton_ = nullptr;         // Picture3
    q5::PictureButton* transferButton_ = nullptr;     // Picture4
    q5::PictureButton* noDisturbButton_ = nullptr;    // Picture5
    q5::PictureButton* hangUpButton_ = nullptr;       // Picture6
    q5::PictureButton* queueButton_ = nullptr;        // Picture7
    q5::ChampionBadge* monthBadge_ = nullptr;         // Picture8, with lblyg
    q5::ChampionBadge* weekBadge_ = nullptr;          // Picture9, with lblzg
    q5::DialKeypad* keypad_ = nullptr;                // Frame1
    std::array<q5::NoticeBox*, 3> notices_{};         // Frame(1) to Frame(3)
    q5::StatusPanels* statusBar_ = nullptr;           // StatusBar1
    QTimer* timer_ = nullptr;                         // Timer1
    q5::CookieBridge* cookies_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* callMenu_ = nullptr;  // call controls with their keys
    q5::workspace::HoldControls* holdControls_ = nullptr;
    q5::workspace::AnswerControl* answerControl_ = nullptr;  // on the bar of a softphone back-end
    q5::workspace::Shortcuts* shortcuts_ = nullptr;
    q5::workspace::SipPhone* sipPhone_ = nullptr;  // with the SIP back-end only
    q5::workspace::DeskCompanion* desk_ = nullptr;

    int transferWaitMs_ = 1000;
    QString lastOtherForm_;  // class of the window of this program that had the focus last
    bool dialFromPageRunning_ = false;
    bool listenRefusalOpen_ = false;
    QString controlProblem_;  // why the CTI control could not be created, until it is reported
    int modalDepth_ = 0;
    bool closedUnderModal_ = false;
    bool quitOnLastWindowClosed_ = true;
    QString openedFor_;        // the signed-in base address the workspace was opened for
    bool signingOut_ = false;  // the quit or log-off's sign-out is waiting for the CRM
    bool signedOut_ = false;   // it is done: the window may close
};
