#pragma once
// The softphone state of the main window and its transitions. Each control event or call command
// returns what the window has to show or send; the window itself stays a thin applier. The state is
// the softphone's own: others read it and change it only through the transitions.

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

#include "client/workspace/Consultation.h"

namespace q5::workspace {

enum class CallButton { Dial, Transfer, NoDisturb, HangUp, Queue };

struct ButtonImages {
    QString hover;
    QString normal;
    QString greyed;
    QString name;        // what the face offers, as a screen reader says it
    QString greyedName;  // what the greyed picture reads (a face without one greys as its counterpart)
};
// Image keys and name of a call button's face; do-not-disturb and queue depend on their flag.
ButtonImages CallButtonImages(CallButton button, bool isNoDisturb, bool isInQueue);

struct ScreenPop {
    QString tel;  // normalised, not yet scrambled
    QString calledNumber;
    bool isAnswer = false;
};

struct SoftphoneEffects {
    std::optional<QString> status;  // the call status line
    std::optional<QString> caption;
    std::optional<QString> panel4;
    std::optional<bool> callButtonsEnabled;  // the five buttons and the keypad's dial key
    std::optional<ScreenPop> screenPop;
    bool maximizeIfMinimized = false;
    bool sendNoDisturbOff = false;
    bool letEventsRun = false;  // onCall lets pending window events run after its text
    ConsultStep consult;        // what hold and consultation ask of the switch and the agent
    // The agent's call as the recent calls follow it: it rang at the agent, or was answered (the
    // number as the screen pop takes it), or the line went idle.
    std::optional<QString> callRang;
    QString callerName;  // with callRang: the caller's name as the SIP back-end gives it
    std::optional<QString> callAnswered;
    bool callEnded = false;
    std::optional<QString> callLost;  // the party of a call the line lost, to be told of
};

enum class DialVerdict { Dropped, TooSoon, NotNumeric, TooLong, Dial };
struct DialOutcome {
    DialVerdict verdict = DialVerdict::Dropped;
    QString phone;  // with the outside-line prefix, for Dial
};

enum class TransferVerdict { Ignored, NoCall, NoTarget, Go };

// The four states that follow from the members: not logged in; logged in with the line free; a call
// being set up (dialled, ringing); a call answered and timed (after a transfer the line is free
// while the count goes on until the switch reports the line idle).
enum class SoftphoneState { Offline, Ready, SettingUp, Talking };

class Softphone {
  public:
    struct Context {
        std::function<QString()> version;             // gsVersion
        std::function<QString()> extension;           // gsExtension
        std::function<QString(const QString&)> mask;  // MaskTel with the window's intTelHide
        std::function<QString(int)> formatDuration;   // FormatDuration
    };

    // switchAnswerMs: how long a hold or consultation request waits for the switch to confirm it.
    explicit Softphone(Context context, int switchAnswerMs = 5000);

    // The values at the window's load: offline, line 0 and free, do-not-disturb off, in the queue, no
    // call timed, and the last dial 30 days back, so that the first dial is never too early.
    void Load(const QDateTime& now);

    // Control events. line is the event's ID: during a consultation it and the number tell the
    // customer's leg from the colleague's, whose reports leave the customer's call alone.
    SoftphoneEffects loginOK(qint16 id);
    SoftphoneEffects loginErr(const QString& errCode, const QString& errDesc);
    SoftphoneEffects idle(qint16 line, const QString& assPhone = {});
    // failure: why the agent's call was not answered (telvane::CallFailure), said by the SIP back-end.
    SoftphoneEffects hurryHangUp(qint16 line, const QString& assPhone, qint16 failure = 0);
    // lineError: the line lost the call (the SIP back-end's phone died under it; no far end could be
    // told). Said with the party, the line is free.
    SoftphoneEffects lineError(const QString& assPhone);
    SoftphoneEffects dial(qint16 line, const QString& assPhone);
    SoftphoneEffects onCall(qint16 line, const QString& assPhone);
    SoftphoneEffects phoneDisplay(const QString& assPhone);
    SoftphoneEffects dialedDisplay(const QString& assPhone);
    SoftphoneEffects calledRing(const QString& assPhone, const QString& holdUserPhone,
                                const QString& assUserName = {});
    SoftphoneEffects connected(qint16 line, qint16 ioFlag, const QString& assPhone,
                               const QString& holdUserPhone);
    SoftphoneEffects busyPrompt(qint16 line, const QString& assPhone, const QString& assUserName);
    SoftphoneEffects sockError(qint32 number, const QString& description);
    // HoldDataUpdate: status 0 the customer is back, any other the customer is held.
    SoftphoneEffects holdDataUpdate(qint16 line, qint16 status, const QString& assPhone);
    // CallDivertUpdate: status 1 the customer went to the target, 0 the customer is back. From the
    // SIP back-end a blind transfer that failed brings the customer back (the call goes on, the line
    // is busy again) and failure says why (telvane::CallFailure).
    SoftphoneEffects callDivertUpdate(qint16 line, qint16 status, const QString& assPhone,
                                      qint16 failure = 0);
    SoftphoneEffects errorOccur(const QString& description);
    // The bound of a hold or consultation request has passed (ConsultStep::awaited).
    SoftphoneEffects consultExpired(int awaited);

    // Call commands.
    DialOutcome dialNumber(const QString& number, const QDateTime& now, const QString& strWX);
    QString dialingStatus(const QString& phone) const;
    std::optional<QString> hangUp();  // status text, or nullopt when offline
    TransferVerdict transfer(const QString& target) const;
    void transferDone();
    bool toggleNoDisturb();  // new value
    bool toggleQueue();      // whether the agent was in the queue
    // The answer button: true when a call rings at the agent and the receiver is to be lifted; the
    // call then rings no more (the switch's connected follows, a second press has no call).
    bool answerPressed();
    // Hold and consultation: what a press asks (Consultation). The hold button holds, retrieves, or
    // during a consultation returns to the customer; the consultation button asks the switch to hold
    // the customer for a transfer to target, and during a consultation hands the customer over.
    SoftphoneEffects holdPressed();
    SoftphoneEffects consultPressed(const QString& target);

    // Timer: the call timer's status text, advancing the count.
    std::optional<QString> tickCallTimer();

    // The SIP back-end is the phone: it says why calls fail and names callers, and a keypad key in
    // a connected call is a tone on the line. A CTI server's same fields mean other things.
    void setSipBackEnd(bool sip) { sipBackEnd_ = sip; }
    bool sipBackEnd() const { return sipBackEnd_; }
    // A keypad key goes to the line (a connected SIP call, not on hold), not into the number box.
    bool keysGoToLine() const;

    SoftphoneState state() const;
    bool isCtiLogin() const { return isCtiLogin_; }
    qint16 lineId() const { return lineId_; }
    bool isLineBusy() const { return isLineBusy_; }
    int callSeconds() const { return callSeconds_; }
    QString callNumberText() const { return callNumberText_; }
    bool isNoDisturb() const { return isNoDisturb_; }
    bool isInQueue() const { return isInQueue_; }
    // The customer's call on hold and in a consultation.
    const Consultation& consultation() const { return consultation_; }
    // A call rings at the agent: from a ring with a number until it is answered, ends, is hung up,
    // or the link goes.
    bool isRinging() const { return ringing_; }

  private:
    void endCall();
    // The consultation's step, with the status line when a report moved it.
    SoftphoneEffects consulted(const ConsultStep& step, bool isReport = true);
    QString callTimerText() const;
    QString captionPrefix() const;
    QString masked(const QString& number) const { return context_.mask(number); }

    Context context_;
    bool isCtiLogin_ = false;
    qint16 lineId_ = 0;
    bool isLineBusy_ = false;
    int callSeconds_ = 0;  // wider than the old 16 bits so long calls keep counting
    QString callNumberText_;
    bool isNoDisturb_ = false;
    bool isInQueue_ = true;
    QDateTime lastDialTime_;
    Consultation consultation_;
    bool ringing_ = false;
    bool sipBackEnd_ = false;
    // What the call timer shows after the time for a few seconds (a failed transfer's reason).
    QString callNote_;
    int callNoteTicks_ = 0;
};

// The control's events the softphone follows, by dispatch id with the event's arguments in order;
// any other event changes nothing.
SoftphoneEffects FollowControlEvent(Softphone& phone, int dispid, const QVariantList& args);

}  // namespace q5::workspace
