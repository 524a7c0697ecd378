#pragma once
// The softphone state of the main window and its transitions. Each control event or call command
// returns what the window has to show or send; the window itself stays a thin applier.

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace q5::workspace {

enum class CallButton { Dial, Transfer, NoDisturb, HangUp, Queue };

struct ButtonImages {
    QString hover;
    QString normal;
    QString greyed;
};
// Image keys of a call button; do-not-disturb and queue depend on their flag.
ButtonImages CallButtonImages(CallButton button, bool isNoDisturb, bool isInQueue);

struct ScreenPop {
    QString tel;  // normalised, not yet scrambled
    QString calledNumber;
    bool isAnswer = false;
};

struct SoftphoneEffects {
    std::optional<QString> status;  // Label1
    std::optional<QString> caption;
    std::optional<QString> panel4;
    std::optional<bool> callButtonsEnabled;  // the five buttons and the keypad's dial key
    std::optional<ScreenPop> screenPop;
    bool maximizeIfMinimized = false;
    bool sendNoDisturbOff = false;
    bool letEventsRun = false;           // onCall lets pending window events run after its text
    std::optional<QString> consultDial;  // the colleague's extension, once the switch holds the caller
};

enum class DialVerdict { Dropped, TooSoon, NotNumeric, TooLong, Dial };
struct DialOutcome {
    DialVerdict verdict = DialVerdict::Dropped;
    QString phone;  // with the outside-line prefix, for Dial
};

enum class TransferVerdict { Ignored, NoCall, NoTarget, Go };

// Where the caller of the current call stands: talking, held, or held for a transfer while the agent
// consults a colleague. Taken from the switch's hold reports, never assumed from a command.
enum class HoldPhase { None, Held, Consulting };
enum class HoldCommand { None, Hold, UnHold, CancelDivert };
enum class ConsultCommand { None, NoTarget, Divert, CompleteDivert };

class Softphone {
  public:
    struct Context {
        std::function<QString()> version;             // gsVersion
        std::function<QString()> extension;           // gsExtension
        std::function<QString(const QString&)> mask;  // MaskTel with the window's intTelHide
        std::function<QString(int)> formatDuration;   // FormatDuration
    };

    explicit Softphone(Context context);

    // Control events.
    SoftphoneEffects loginOK(qint16 id);
    SoftphoneEffects loginErr(const QString& errCode, const QString& errDesc);
    SoftphoneEffects idle();
    SoftphoneEffects hurryHangUp();
    SoftphoneEffects dial();
    SoftphoneEffects onCall(const QString& assPhone);
    SoftphoneEffects phoneDisplay(const QString& assPhone);
    SoftphoneEffects dialedDisplay(const QString& assPhone);
    SoftphoneEffects calledRing(const QString& assPhone, const QString& holdUserPhone);
    SoftphoneEffects connected(qint16 ioFlag, const QString& assPhone, const QString& holdUserPhone);
    SoftphoneEffects busyPrompt(const QString& assPhone, const QString& assUserName);
    SoftphoneEffects sockError();
    // HoldDataUpdate: status 0 the caller is back, any other the caller is held. A hold that follows
    // a consultation request starts the consultation: the colleague's extension is dialled.
    SoftphoneEffects holdDataUpdate(qint16 status);

    // Call commands.
    DialOutcome dialNumber(const QString& number, const QDateTime& now, const QString& strWX);
    QString dialingStatus(const QString& phone) const;
    std::optional<QString> hangUp();  // status text, or nullopt when offline
    TransferVerdict transfer(const QString& target) const;
    void transferDone();
    bool toggleNoDisturb();  // new value
    bool toggleQueue();      // whether the agent was in the queue
    // Hold and consultation: what a press sends. Hold/retrieve acts on a connected call; during a
    // consultation the hold button returns to the caller. The consultation button asks the switch to
    // hold the caller for a transfer, and during a consultation hands the caller over.
    bool canHold() const { return isCtiLogin && callSeconds > 0; }
    HoldCommand holdPressed();
    ConsultCommand consultPressed(const QString& target);

    // Timer: the call timer's status text, advancing the count.
    std::optional<QString> tickCallTimer();

    // Load values of the window.
    bool isCtiLogin = false;
    qint16 lineId = 0;
    bool isLineBusy = false;
    int callSeconds = 0;  // wider than the old 16 bits so long calls keep counting
    QString callNumberText;
    bool isNoDisturb = false;
    bool isInQueue = true;
    QDateTime lastDialTime;
    HoldPhase holdPhase = HoldPhase::None;
    QString consultTarget;  // set while a consultation is asked for and until it ends

  private:
    void endHold();
    QString callTimerText() const;
    QString captionPrefix() const;
    QString masked(const QString& number) const { return context_.mask(number); }

    Context context_;
};

}  // namespace q5::workspace
