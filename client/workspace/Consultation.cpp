#include "client/workspace/Consultation.h"

#include <array>
#include <utility>

#include "client/workspace/WorkspaceRules.h"

namespace q5::workspace {

namespace {

using S = ConsultState;
constexpr int kStates = static_cast<int>(ConsultState::CompleteRequested) + 1;

// What a report on the customer's call does to the consultation.
enum class Then {
    Stay,           // nothing changes
    Go,             // to the state given
    CallReported,   // to the state given: a call this side did not know of
    Refused,        // the request of the state it leaves is given up; to the state given
    DialColleague,  // the switch holds the customer for the consultation: the colleague is dialled
};
struct Move {
    Then then = Then::Stay;
    ConsultState to = S::NoCall;
};
constexpr Move kStay{};
constexpr Move Go(ConsultState to) {
    return {Then::Go, to};
}
constexpr Move Reported(ConsultState to) {
    return {Then::CallReported, to};
}
constexpr Move Refused(ConsultState to) {
    return {Then::Refused, to};
}
constexpr Move kDial{Then::DialColleague, S::Consulting};

struct Row {
    SwitchReport on;
    // By state, in the order of ConsultState: NoCall, Talking, HoldRefused, ConsultRefused,
    // HoldRequested, Held, RetrieveRequested, ConsultRequested, Consulting, CancelRequested,
    // CompleteRequested.
    std::array<Move, kStates> move;
};

// The customer's leg. The reports that end the call (hang-up, idle, transfer, a lost link, a new
// login) and those that only write the softphone's status (dialling, ringing, busy) are not rows.
constexpr Row kCustomerRows[] = {
    {SwitchReport::Answered,
     {Go(S::Talking), Go(S::Talking), Go(S::Talking), Go(S::Talking), kStay, Go(S::Talking), kStay, kStay,
      Go(S::Talking), Go(S::Talking), Refused(S::Talking)}},
    {SwitchReport::Held,
     {Reported(S::Held), Go(S::Held), Go(S::Held), Go(S::Held), Go(S::Held), kStay, kStay, kDial, kStay,
      kStay, kStay}},
    {SwitchReport::Retrieved,
     {Reported(S::Talking), kStay, kStay, kStay, Refused(S::HoldRefused), Go(S::Talking), Go(S::Talking),
      Refused(S::ConsultRefused), Go(S::Talking), Go(S::Talking), Refused(S::Talking)}},
    {SwitchReport::TransferBack,
     {kStay, kStay, kStay, kStay, kStay, kStay, kStay, kStay, kStay, kStay, Refused(S::Consulting)}},
    // errorOccur, and the bound of a request passing without an answer.
    {SwitchReport::Error,
     {kStay, kStay, kStay, kStay, Refused(S::HoldRefused), kStay, Refused(S::Held),
      Refused(S::ConsultRefused), kStay, Refused(S::Consulting), Refused(S::Consulting)}},
};

const Row* RowFor(SwitchReport on) {
    for (const Row& row : kCustomerRows) {
        if (row.on == on) {
            return &row;
        }
    }
    return nullptr;
}

// The request each requested state waits on.
SwitchRequest AwaitedIn(ConsultState s) {
    switch (s) {
        case S::HoldRequested:
            return SwitchRequest::Hold;
        case S::RetrieveRequested:
            return SwitchRequest::UnHold;
        case S::ConsultRequested:
            return SwitchRequest::CallDivert;
        case S::CancelRequested:
            return SwitchRequest::CancelDivert;
        case S::CompleteRequested:
            return SwitchRequest::CompleteDivert;
        default:
            return SwitchRequest::None;
    }
}

bool EndsTheCall(SwitchReport on) {
    return on == SwitchReport::HungUp || on == SwitchReport::LineIdle || on == SwitchReport::Transferred;
}

// A report of one leg of the call. An idle line that names a party is that party's leg ending; one
// that names nobody is the whole line's.
bool IsLegReport(const Report& r) {
    switch (r.kind) {
        case SwitchReport::Answered:
        case SwitchReport::Dialling:
        case SwitchReport::Ringing:
        case SwitchReport::Busy:
        case SwitchReport::HungUp:
            return true;
        case SwitchReport::LineIdle:
            return !r.phone.trimmed().isEmpty();
        default:
            return false;
    }
}

// Numbers as the switch writes them may differ in a trunk prefix.
bool SamePhone(const QString& a, const QString& b) {
    const unsigned all = RuleA | RuleB | RuleC;
    return !a.isEmpty() && NormalizeTel(a.trimmed(), all) == NormalizeTel(b.trimmed(), all);
}

ColleagueLeg LegAfter(SwitchReport on) {
    switch (on) {
        case SwitchReport::Ringing:
            return ColleagueLeg::Ringing;
        case SwitchReport::Answered:
            return ColleagueLeg::Talking;
        case SwitchReport::Busy:
            return ColleagueLeg::Busy;
        case SwitchReport::HungUp:
        case SwitchReport::LineIdle:
            return ColleagueLeg::Gone;
        default:
            return ColleagueLeg::Dialling;
    }
}

}  // namespace

QString ColleagueLegText(ColleagueLeg leg) {
    switch (leg) {
        case ColleagueLeg::Dialling:
            return QStringLiteral("拨号");
        case ColleagueLeg::Ringing:
            return QStringLiteral("振铃");
        case ColleagueLeg::Talking:
            return QStringLiteral("通话");
        case ColleagueLeg::Busy:
            return QStringLiteral("忙");
        case ColleagueLeg::Gone:
            return QStringLiteral("已挂机");
    }
    return {};
}

QString RefusalText(SwitchRequest request, bool answered, const QString& detail) {
    struct Name {
        SwitchRequest request;
        const char* text;
    };
    static const Name names[] = {{SwitchRequest::Hold, "保持"},
                                 {SwitchRequest::UnHold, "恢复"},
                                 {SwitchRequest::CallDivert, "咨询"},
                                 {SwitchRequest::CancelDivert, "取消咨询"},
                                 {SwitchRequest::CompleteDivert, "完成转移"}};
    QString action;
    for (const Name& n : names) {
        if (n.request == request) {
            action = QString::fromUtf8(n.text);
        }
    }
    if (!answered) {
        return action + QStringLiteral("失败，交换机没有应答");
    }
    const QString why = detail.trimmed();
    return action + QStringLiteral("失败，交换机拒绝了请求") +
           (why.isEmpty() ? QString() : QStringLiteral("：") + why);
}

bool Consultation::holdsCustomer() const {
    return state_ == S::Held || state_ == S::RetrieveRequested || inConsultation();
}

bool Consultation::inConsultation() const {
    return state_ == S::Consulting || state_ == S::CancelRequested || state_ == S::CompleteRequested;
}

bool Consultation::canComplete() const {
    return state_ == S::Consulting &&
           (leg_ == ColleagueLeg::Dialling || leg_ == ColleagueLeg::Ringing || leg_ == ColleagueLeg::Talking);
}

ConsultStep Consultation::holdPressed() {
    switch (state_) {
        case S::Talking:
        case S::ConsultRefused:
            return ask(S::HoldRequested, SwitchRequest::Hold);
        case S::Held:
            return ask(S::RetrieveRequested, SwitchRequest::UnHold);
        case S::Consulting:
            return ask(S::CancelRequested, SwitchRequest::CancelDivert);
        default:
            return {};
    }
}

ConsultStep Consultation::consultPressed(const QString& target) {
    if (canComplete()) {
        return ask(S::CompleteRequested, SwitchRequest::CompleteDivert);
    }
    if (state_ != S::Talking) {
        return {};
    }
    if (target.trimmed().isEmpty()) {
        return {.noTarget = true};
    }
    target_ = colleague_ = target.trimmed();
    leg_ = ColleagueLeg::Dialling;
    return ask(S::ConsultRequested, SwitchRequest::CallDivert);
}

void Consultation::callLeft() {
    state_ = S::NoCall;
}

ConsultStep Consultation::ask(ConsultState requested, SwitchRequest send) {
    state_ = requested;
    return {.send = send, .awaited = ++serial_, .changed = true};
}

ConsultStep Consultation::moveTo(ConsultState next) {
    const bool changed = next != state_;
    state_ = next;
    return {.changed = changed};
}

ConsultStep Consultation::giveUp(const QString& why) {
    ConsultStep step;
    step.refusal = why;
    step.changed = true;
    return step;
}

bool Consultation::isConsultedNumber(const QString& phone) const {
    return phone.isEmpty() || phone == target_ || phone == colleague_ || IsExtensionNumber(phone);
}

Consultation::Leg Consultation::legOf(const Report& r) const {
    // Without a consultation the line carries the customer's call alone.
    if (state_ != S::ConsultRequested && !inConsultation()) {
        return Leg::Customer;
    }
    if (r.line != line_) {
        return Leg::OtherLine;
    }
    if (!IsLegReport(r) || SamePhone(r.phone, customer_)) {
        return Leg::Customer;
    }
    // Once the hand-over is asked for, the line going idle is the hand-over done, whoever it names.
    if (r.kind == SwitchReport::LineIdle && state_ == S::CompleteRequested) {
        return Leg::Customer;
    }
    // A busy outside caller is a waiting call, not the colleague: its page opens as ever.
    if (r.kind == SwitchReport::Busy && !isConsultedNumber(r.phone)) {
        return Leg::Customer;
    }
    return Leg::Colleague;
}

ConsultStep Consultation::report(const Report& r) {
    switch (r.kind) {
        case SwitchReport::LoginOK:
            line_ = r.line;
            return moveTo(S::NoCall);
        case SwitchReport::LinkLost:
            if (inConsultation()) {
                leftBehind_ = LeftBehind{customer_, target_, colleague_, leg_};
            }
            return moveTo(S::NoCall);
        case SwitchReport::Error:
            return customerReport(r);
        default:
            break;
    }
    // The switch's hold report of that customer (or of a call it does not name) takes it up again.
    if (const std::optional<LeftBehind> left = std::exchange(leftBehind_, std::nullopt);
        left && state_ == S::NoCall && r.kind == SwitchReport::Held &&
        (r.phone.trimmed().isEmpty() || SamePhone(r.phone, left->customer))) {
        return resume(*left);
    }
    switch (legOf(r)) {
        case Leg::OtherLine:
            return {.otherLeg = true};
        case Leg::Colleague:
            return colleagueReport(r);
        case Leg::Customer:
            break;
    }
    if (EndsTheCall(r.kind)) {
        return moveTo(S::NoCall);
    }
    return customerReport(r);
}

ConsultStep Consultation::expired(int awaited) {
    if (awaited != serial_ || AwaitedIn(state_) == SwitchRequest::None) {
        return {};
    }
    // Given up as an error of the switch's is: the request is not asked again.
    return customerReport({SwitchReport::Error, line_, {}, {}}, false);
}

ConsultStep Consultation::customerReport(const Report& r, bool answered) {
    const Row* row = RowFor(r.kind);
    if (!row) {
        return {};
    }
    const Move move = row->move[static_cast<size_t>(state_)];
    const SwitchRequest awaited = AwaitedIn(state_);
    switch (move.then) {
        case Then::Stay:
            return {};
        case Then::Go:
            if (r.kind == SwitchReport::Answered) {
                customer_ = r.phone;  // a second answered call is a new call
            }
            return moveTo(move.to);
        case Then::CallReported: {
            customer_ = r.phone;
            ConsultStep step = moveTo(move.to);
            step.callReported = true;
            return step;
        }
        case Then::Refused:
            state_ = move.to;
            return giveUp(RefusalText(awaited, answered, r.detail));
        case Then::DialColleague:
            state_ = S::Consulting;
            leg_ = ColleagueLeg::Dialling;
            colleague_ = target_;
            return {.send = SwitchRequest::Dial, .phone = target_, .changed = true};
    }
    return {};
}

ConsultStep Consultation::resume(const LeftBehind& consultation) {
    customer_ = consultation.customer;
    target_ = consultation.target;
    colleague_ = consultation.colleague;
    leg_ = consultation.leg;
    ConsultStep step = moveTo(S::Consulting);
    step.callReported = true;
    return step;
}

ConsultStep Consultation::colleagueReport(const Report& r) {
    // Before the switch holds the customer no leg to the colleague is ours yet.
    if (state_ == S::ConsultRequested) {
        return {.otherLeg = true};
    }
    const ColleagueLeg next = LegAfter(r.kind);
    const QString named = r.phone.trimmed().isEmpty() ? colleague_ : r.phone.trimmed();
    const bool changed = next != leg_ || named != colleague_;
    leg_ = next;
    colleague_ = named;
    return {.otherLeg = true, .changed = changed};
}

}  // namespace q5::workspace
