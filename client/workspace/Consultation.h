#pragma once
// The customer's call on hold and in a consultation, as the switch reports it. A press asks the
// switch for a change and the call moves only when the switch reports it; a request the switch has
// not confirmed within the bound is given up, told to the agent and never acted on later. During a
// consultation the switch's messages are told apart by their line and phone: the customer's leg, or
// the consultation's own leg from the agent's line to the colleague. After a new CTI login the
// switch's reports are the truth: a call it reports held is held here, and the customer of a
// consultation the lost link left behind, reported held, is in that consultation again (取消 and
// 完成转移 reach the switch's consultation, which outlived the link).
//
//   NoCall ──Answered──▶ Talking ──保持──▶ HoldRequested ──Held──▶ Held ──恢复──▶ RetrieveRequested
//                         │   ▲                 │                             │
//                         │   └──Retrieved──────┼──(refused, no answer)──▶ HoldRefused
//                         └──咨询──▶ ConsultRequested ──Held (dial the colleague)──▶ Consulting
//                                          └──(refused, no answer)──▶ ConsultRefused ──保持──▶ HoldRequested
//   Consulting ──取消──▶ CancelRequested ──Retrieved──▶ Talking
//   Consulting ──完成转移──▶ CompleteRequested ──Transferred, or the line idle──▶ NoCall
//   Consulting ──link lost──▶ NoCall ──(new login, the customer reported held)──▶ Consulting
//
// Pure and on the UI thread: each press and report returns what the window sends and shows.

#include <QString>
#include <optional>

namespace q5::workspace {

enum class ConsultState {
    NoCall,             // no answered call on the line
    Talking,            // the agent talks with the customer
    HoldRefused,        // talking; the switch refused a hold or never answered it: none is asked again
    ConsultRefused,     // talking; the same of a consultation: none is asked again, a hold may be
    HoldRequested,      // CLT_MT_CALLHOLD sent
    Held,               // the customer waits on hold
    RetrieveRequested,  // CLT_MT_CALLUNHOLD sent
    ConsultRequested,   // CLT_MT_CALLDIVERT sent
    Consulting,         // the customer waits for a transfer while the agent's line calls the colleague
    CancelRequested,    // CLT_MT_CANCELDIVERT sent
    CompleteRequested,  // CLT_MT_COMPLETEDIVERT sent
};

// The consultation's own leg, from the agent's line to the colleague.
enum class ColleagueLeg { Dialling, Ringing, Talking, Busy, Gone };

// The switch's reports as the control's events bring them.
enum class SwitchReport {
    LoginOK,       // loginOK: a new CTI login
    LinkLost,      // sockError
    Answered,      // connected
    Dialling,      // dial (SVR_MT_CALLDIALTONE, SVR_MT_CALLDIALING)
    Ringing,       // onCall (SVR_MT_CALLRINGBACK)
    Busy,          // busyPrompt (SVR_MT_CALLBUSY, SVR_MT_CALLBUSYPROMT)
    HungUp,        // hurryHangUp (SVR_MT_CALLDISCONNECTED)
    LineIdle,      // idle (SVR_MT_CALLIDLE)
    Held,          // HoldDataUpdate, status other than 0
    Retrieved,     // HoldDataUpdate, status 0
    Transferred,   // CallDivertUpdate: the customer went to the target
    TransferBack,  // CallDivertUpdate: the customer is back with the agent
    Error,         // errorOccur (DMT_ERROROCCUR)
};

struct Report {
    SwitchReport kind;
    qint16 line = 0;  // the message's line ID
    QString phone;    // its assPhone
    QString detail;   // errorOccur's description
};

// What a press or a report asks of the switch.
enum class SwitchRequest { None, Hold, UnHold, CallDivert, Dial, CancelDivert, CompleteDivert };

struct ConsultStep {
    SwitchRequest send = SwitchRequest::None;
    QString phone;                   // for Dial: the colleague's extension as typed
    int awaited = 0;                 // not 0: the request to give up with expired(awaited) after the bound
    std::optional<QString> refusal;  // a request given up: what the agent is told
    bool noTarget = false;           // a consultation asked for without an extension
    // The report belongs to another leg than the customer's: the softphone leaves the customer's call
    // as it is (no hang-up, no restarted timer, no screen pop, no status of its own).
    bool otherLeg = false;
    bool changed = false;       // the state or the colleague's leg moved: faces and status follow
    bool callReported = false;  // the switch reports a call that was not known here (after a new login)
};

class Consultation {
  public:
    // answerMs: how long a request waits for the switch's confirmation.
    explicit Consultation(int answerMs = 5000) : answerMs_(answerMs) {}

    // Presses. 保持 / 恢复 / 取消 share one button, as 咨询 / 完成转移 share the other.
    ConsultStep holdPressed();
    ConsultStep consultPressed(const QString& target);
    // The agent's hang-up or blind transfer ends the call here at once (the switch's idle follows).
    void callLeft();

    ConsultStep report(const Report& r);
    // The bound of request `awaited` has passed.
    ConsultStep expired(int awaited);

    ConsultState state() const { return state_; }
    ColleagueLeg leg() const { return leg_; }
    const QString& colleague() const { return colleague_; }  // the consultation's extension
    const QString& customer() const { return customer_; }    // the customer's number as reported
    int answerMs() const { return answerMs_; }

    // The customer waits on hold (alone or for a transfer).
    bool holdsCustomer() const;
    bool inConsultation() const;
    // The consultation can be handed over: the colleague's leg is dialled, ringing or talking.
    bool canComplete() const;
    // A blind transfer (dial and hang up) would drop a customer on hold or cut across a request.
    bool blocksBlindTransfer() const {
        return state_ != ConsultState::NoCall && state_ != ConsultState::Talking &&
               state_ != ConsultState::HoldRefused && state_ != ConsultState::ConsultRefused;
    }

  private:
    enum class Leg { Customer, Colleague, OtherLine };
    Leg legOf(const Report& r) const;
    // answered: the switch said something (false when the bound passed in silence).
    ConsultStep customerReport(const Report& r, bool answered = true);
    ConsultStep colleagueReport(const Report& r);
    ConsultStep ask(ConsultState requested, SwitchRequest send);
    ConsultStep moveTo(ConsultState next);
    ConsultStep giveUp(const QString& why);
    bool isConsultedNumber(const QString& phone) const;

    // What a consultation was when the link went: the customer's number and the colleague's leg.
    struct LeftBehind {
        QString customer, target, colleague;
        ColleagueLeg leg;
    };
    ConsultStep resume(const LeftBehind& consultation);

    int answerMs_;
    std::optional<LeftBehind> leftBehind_;  // until the first report after the new login
    ConsultState state_ = ConsultState::NoCall;
    ColleagueLeg leg_ = ColleagueLeg::Dialling;
    qint16 line_ = 0;
    QString customer_;
    QString target_;     // as typed for the consultation
    QString colleague_;  // as the switch last named the colleague's leg (the target until then)
    int serial_ = 0;     // of the request awaited in a requested state
};

// The colleague's leg on the status line: 拨号, 振铃, 通话, 忙, 已挂机.
QString ColleagueLegText(ColleagueLeg leg);

// The refusal of a request, as the agent reads it.
QString RefusalText(SwitchRequest request, bool answered, const QString& detail = {});

}  // namespace q5::workspace
