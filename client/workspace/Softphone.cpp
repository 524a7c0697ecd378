/*
 * Keeps the agent's call state in step with the switch and turns events and button presses into
 * effects for the caller to carry out. Events enter through FollowControlEvent, which picks a
 * handler by dispatch id. Handlers for events that may concern a second leg report to
 * consultation_ first, and when the step belongs to the colleague's leg they leave the customer's
 * call untouched. A call counts as running while callSeconds_ is above zero, and endCall is the
 * common way back to a free line.
 */
#include "client/workspace/Softphone.h"

#include "client/platform/TelvaneIds.h"
#include "client/workspace/WorkspaceRules.h"
#include "contract/CallState.h"

namespace q5::workspace {

namespace {

// How long a failed transfer's reason stays beside the call timer.
constexpr int kCallNoteSeconds = 5;

// "请挂机（对方忙）": a text with the reason after it, or the text alone when none is said.
QString WithReason(const QString& text, qint16 failure) {
    // An empty reason drops the brackets too, so the status never ends in an empty pair.
    const QString why = CallFailureText(failure);
    return why.isEmpty() ? text : text + QStringLiteral("（") + why + QStringLiteral("）");
}

}  // namespace

// The fields go in the order hover, normal, greyed, name, greyedName. For the two toggles the flag
// picks the face, and the face names the action on offer, not the present state: with
// do-not-disturb on, the button reads 示闲.
ButtonImages CallButtonImages(CallButton button, bool isNoDisturb, bool isInQueue) {
    switch (button) {
        case CallButton::Dial:
            return {"dail", "dail_1", "dail_2", "拨号", "拨号"};
        case CallButton::Transfer:
            return {"move", "move_1", "move_2", "转移", "转移"};
        case CallButton::HangUp:
            return {"hangup", "hangup_1", "hangup_2", "挂机", "挂机"};
        case CallButton::NoDisturb:
            // The "idle" face has no greyed picture; a disabled button always greys as "busy".
            return isNoDisturb ? ButtonImages{"idle", "idle_1", "busy_2", "示闲", "示忙"}
                               : ButtonImages{"busy", "busy_1", "busy_2", "示忙", "示忙"};
        case CallButton::Queue:
            return isInQueue ? ButtonImages{"outqueue", "outqueue_1", "outqueue_2", "出队", "出队"}
                             : ButtonImages{"inqueue", "inqueue_1", "outqueue_2", "入队", "出队"};
    }
    return {};
}

Softphone::Softphone(Context context, int switchAnswerMs)
    : context_(std::move(context)), consultation_(switchAnswerMs) {}

// endCall clears the rest of the call state, the consultation included. The back-end flag set by
// setSipBackEnd is left as it was.
void Softphone::Load(const QDateTime& now) {
    isCtiLogin_ = false;
    lineId_ = 0;
    isNoDisturb_ = false;
    isInQueue_ = true;
    lastDialTime_ = now.addDays(-30);
    callNumberText_.clear();
    endCall();
}

// The order of the tests matters. After transferDone the line is free but callSeconds_ still runs,
// so testing isLineBusy_ first would report Ready while the timer is still counting.
SoftphoneState Softphone::state() const {
    if (!isCtiLogin_) {
        return SoftphoneState::Offline;
    }
    if (callSeconds_ > 0) {
        return SoftphoneState::Talking;
    }
    return isLineBusy_ ? SoftphoneState::SettingUp : SoftphoneState::Ready;
}

QString Softphone::captionPrefix() const {
    return QStringLiteral("Q5系统客户端【") + context_.version() + QStringLiteral("】");
}

// A login starts from known values: line free, do-not-disturb off, in the queue. The
// do-not-disturb flag is cleared together with the request to send it off, so that the button and
// the switch agree. lineId_ is kept for errorOccur, whose event handler is given no line.
SoftphoneEffects Softphone::loginOK(qint16 id) {
    SoftphoneEffects fx;
    fx.caption =
        captionPrefix() + QStringLiteral("【分机") + context_.extension() + QStringLiteral("登陆成功】");
    lineId_ = id;
    isCtiLogin_ = true;
    ringing_ = false;
    // What the switch reports from now on is the truth about a call it still holds.
    fx.consult = consultation_.report({SwitchReport::LoginOK, id});
    fx.sendNoDisturbOff = true;
    isNoDisturb_ = false;
    fx.status = QStringLiteral("空闲中");
    isLineBusy_ = false;
    isInQueue_ = true;
    fx.callButtonsEnabled = true;
    fx.panel4 = QStringLiteral("【电话可用】");
    return fx;
}

SoftphoneEffects Softphone::loginErr(const QString& errCode, const QString& errDesc) {
    SoftphoneEffects fx;
    fx.caption = captionPrefix() + QStringLiteral("【分机") + context_.extension() +
                 QStringLiteral("登录失败！ 错误代码：") + errCode + QStringLiteral(" 详细描述：") + errDesc +
                 QStringLiteral("】");
    isCtiLogin_ = false;
    ringing_ = false;
    return fx;
}

// The report has to come before endCall, because endCall tells the consultation that the call has
// left, and the report needs the legs as they stood to say whose line went idle. hurryHangUp keeps
// the same order.
SoftphoneEffects Softphone::idle(qint16 line, const QString& assPhone) {
    const ConsultStep step = consultation_.report({SwitchReport::LineIdle, line, assPhone});
    if (step.otherLeg) {
        return consulted(step);  // the colleague's leg ended: the customer still waits on hold
    }
    endCall();
    return {.status = QStringLiteral("空闲中"), .consult = step, .callEnded = true};
}

SoftphoneEffects Softphone::hurryHangUp(qint16 line, const QString& assPhone, qint16 failure) {
    const ConsultStep step = consultation_.report({SwitchReport::HungUp, line, assPhone});
    if (step.otherLeg) {
        return consulted(step);  // the colleague hung up: the customer still waits on hold
    }
    endCall();
    return {.status = WithReason(QStringLiteral("请挂机"), sipBackEnd_ ? failure : 0),
            .consult = step,
            .callEnded = true};
}

// Ends the call without asking the consultation which leg was meant. The status shows the masked
// number, while callLost carries it unmasked, so whoever displays callLost has to mask it.
SoftphoneEffects Softphone::lineError(const QString& assPhone) {
    endCall();
    return {.status = QStringLiteral("通话中断") + masked(assPhone), .callEnded = true, .callLost = assPhone};
}

SoftphoneEffects Softphone::dial(qint16 line, const QString& assPhone) {
    const ConsultStep step = consultation_.report({SwitchReport::Dialling, line, assPhone});
    if (step.otherLeg) {
        return consulted(step);
    }
    return {.status = QStringLiteral("已摘机")};
}

// Changes no call state itself apart from the consultation's: the line was already marked busy by
// dialNumber or is marked by dialedDisplay.
SoftphoneEffects Softphone::onCall(qint16 line, const QString& assPhone) {
    if (!isCtiLogin_) {
        return {};
    }
    const ConsultStep step = consultation_.report({SwitchReport::Ringing, line, assPhone});
    if (step.otherLeg) {
        return consulted(step);
    }
    return {.status = QStringLiteral("正在拨打") + masked(assPhone), .letEventsRun = true};
}

SoftphoneEffects Softphone::phoneDisplay(const QString& assPhone) {
    if (!isCtiLogin_) {
        return {};
    }
    return {.status = QStringLiteral("有来电") + masked(assPhone)};
}

SoftphoneEffects Softphone::dialedDisplay(const QString& assPhone) {
    if (!isCtiLogin_) {
        return {};
    }
    isLineBusy_ = true;
    return {.status = QStringLiteral("正在连接") + masked(assPhone)};
}

// A number that normalises to nothing is dropped before any state changes, so the line stays free
// and answerPressed finds no ringing call. Otherwise the ring marks the line busy, which makes
// dialNumber drop a dial until the call ends.
SoftphoneEffects Softphone::calledRing(const QString& assPhone, const QString& holdUserPhone,
                                       const QString& assUserName) {
    if (!isCtiLogin_) {
        return {};
    }
    const QString n = NormalizeTel(assPhone, RuleB | RuleC);
    if (n.isEmpty()) {
        return {};
    }
    isLineBusy_ = true;
    ringing_ = true;
    return {.status = QStringLiteral("坐席振铃") + masked(n),
            .screenPop = ScreenPop{n, holdUserPhone, false},
            .maximizeIfMinimized = true,
            .callRang = n,
            .callerName = sipBackEnd_ ? assUserName : QString()};
}

// Ringing stops before the login check and before the legs are told apart, so it ends on every
// path. For the customer's leg this is where the timer starts.
SoftphoneEffects Softphone::connected(qint16 line, qint16 ioFlag, const QString& assPhone,
                                      const QString& holdUserPhone) {
    ringing_ = false;
    if (!isCtiLogin_) {
        return {};
    }
    const ConsultStep step = consultation_.report({SwitchReport::Answered, line, assPhone});
    if (step.otherLeg) {
        return consulted(step);  // the colleague answered: the customer's call and its timer go on
    }
    SoftphoneEffects fx;
    fx.consult = step;
    // RuleA is applied here in addition to the two rules calledRing uses, so the number in
    // callAnswered can differ from the one in callRang for the same call.
    const QString n = NormalizeTel(assPhone, RuleA | RuleB | RuleC);
    if (::telvane::OpensScreenPopWhenAnswered(ioFlag)) {
        fx.screenPop = ScreenPop{n, holdUserPhone, true};
    }
    fx.callAnswered = n;
    callNumberText_ = masked(assPhone);
    fx.status = callNumberText_ + QStringLiteral("通话中 00:00");
    // Starts at 1 because 0 means that no call is timed. The status above already shows 00:00, so
    // the first tick shows one second and leaves the count at 2.
    callSeconds_ = 1;
    isLineBusy_ = true;
    return fx;
}

SoftphoneEffects Softphone::busyPrompt(qint16 line, const QString& assPhone, const QString& assUserName) {
    if (!isCtiLogin_) {
        return {};
    }
    const ConsultStep step = consultation_.report({SwitchReport::Busy, line, assPhone});
    if (step.otherLeg) {
        return consulted(step);  // the consulted colleague is busy: no page for an internal number
    }
    return {.screenPop = ScreenPop{assPhone, assUserName, false}, .maximizeIfMinimized = true};
}

// While offline only the caption changes, so repeated connection failures leave the remaining
// state alone. When logged in, the consultation hears of the lost link before endCall clears the
// call, and its step goes out with the effects.
SoftphoneEffects Softphone::sockError(qint32 number, const QString& description) {
    if (!isCtiLogin_) {
        // Not connected yet (or still not back): the agent learns why, as a refused login says it.
        return {.caption = captionPrefix() + QStringLiteral("【CTI连接失败！ 错误代码：") +
                           QString::number(number) + QStringLiteral(" 详细描述：") + description +
                           QStringLiteral("】")};
    }
    SoftphoneEffects fx;
    fx.status = QStringLiteral("CTI连接断开");
    fx.callButtonsEnabled = false;
    fx.caption = captionPrefix() + QStringLiteral("【CTI连接已断开】");
    isCtiLogin_ = false;
    fx.consult = consultation_.report({SwitchReport::LinkLost});
    endCall();
    fx.panel4 = QStringLiteral("【电话不可用】");
    return fx;
}

// Offline or busy gives the default outcome, Dropped, with nothing to tell the agent. The checks
// then run from the waiting time to the number itself, and only a number that passes them all
// marks the line busy, at once, so that a second press is dropped before the switch has reported
// anything.
DialOutcome Softphone::dialNumber(const QString& number, const QDateTime& now, const QString& strWX) {
    if (!isCtiLogin_ || isLineBusy_) {
        return {};
    }
    // A gap of 5 seconds is still too soon and 6 passes. The refusal does not move lastDialTime_,
    // so impatient presses don't lengthen the wait.
    if (ClockSecondsBetween(lastDialTime_, now) <= 5) {
        return {DialVerdict::TooSoon, {}};
    }
    const NumberCheck check = CheckDialNumber(number);
    if (check == NumberCheck::NotNumeric) {
        return {DialVerdict::NotNumeric, {}};
    }
    // Set after the numeric check, so a mistyped number can be corrected and dialled at once,
    // whereas one that is too long starts the waiting time again.
    lastDialTime_ = now;
    if (check == NumberCheck::TooLong) {
        return {DialVerdict::TooLong, {}};
    }
    isLineBusy_ = true;
    // Extensions are dialled bare. With strWX "9", an outside number 12345678 becomes 912345678.
    return {DialVerdict::Dial, IsExtensionNumber(number) ? number : strWX + number};
}

QString Softphone::dialingStatus(const QString& phone) const {
    return QStringLiteral("正在拨打") + masked(phone);
}

// Frees the line at once without waiting for the switch. The idle or hang-up event that may follow
// runs endCall again, which just sets the same values.
std::optional<QString> Softphone::hangUp() {
    if (!isCtiLogin_) {
        return std::nullopt;
    }
    endCall();
    return QStringLiteral("已挂机");
}

// Only judges and changes nothing; after Go the caller performs the transfer and then uses
// transferDone. A missing call is reported before a missing target, so an agent without a call is
// not asked for a number first.
TransferVerdict Softphone::transfer(const QString& target) const {
    if (!isCtiLogin_) {
        return TransferVerdict::Ignored;
    }
    if (callSeconds_ == 0) {
        return TransferVerdict::NoCall;
    }
    if (consultation_.blocksBlindTransfer()) {
        return TransferVerdict::Ignored;  // the customer waits on hold: only the consultation hands over
    }
    if (target.trimmed().isEmpty()) {
        return TransferVerdict::NoTarget;
    }
    return TransferVerdict::Go;
}

// callSeconds_ is left running on purpose: the timer goes on until the switch reports the end, and
// callDivertUpdate needs a count above zero to recognise a failed transfer and take the customer
// back.
void Softphone::transferDone() {
    isLineBusy_ = false;
    consultation_.callLeft();
}

bool Softphone::toggleNoDisturb() {
    isNoDisturb_ = !isNoDisturb_;
    return isNoDisturb_;
}

// Clearing the flag makes the press count once: a second press before connected arrives returns
// false, so the receiver is not lifted twice.
bool Softphone::answerPressed() {
    if (!isCtiLogin_ || !ringing_) {
        return false;
    }
    ringing_ = false;
    return true;
}

// Returns the old value, unlike toggleNoDisturb, which returns the new one.
bool Softphone::toggleQueue() {
    const bool wasInQueue = isInQueue_;
    isInQueue_ = !isInQueue_;
    return wasInQueue;
}

// The text is built before the counters move. With callNoteTicks_ at 5 the note fills five ticks
// and the sixth shows the time again, and because callSeconds_ advances underneath, the duration
// has lost nothing.
std::optional<QString> Softphone::tickCallTimer() {
    if (callSeconds_ <= 0) {
        return std::nullopt;
    }
    const QString text = callTimerText();
    ++callSeconds_;
    if (callNoteTicks_ > 0) {
        --callNoteTicks_;
    }
    return text;
}

// Talking alone is not enough, since state() also says so while the customer is on hold or after a
// blind transfer. The consultation's own state narrows it to a customer who is on the line.
bool Softphone::keysGoToLine() const {
    return sipBackEnd_ && state() == SoftphoneState::Talking &&
           consultation_.state() == ConsultState::Talking;
}

// A running consultation comes before the note, and the note before the ordinary held or talking
// text. Reading the text moves no counter, so handlers can call it between ticks.
QString Softphone::callTimerText() const {
    if (consultation_.inConsultation()) {
        return QStringLiteral("咨询中") + masked(consultation_.colleague()) + QLatin1Char(' ') +
               ColleagueLegText(consultation_.leg()) + QLatin1Char(' ') +
               context_.formatDuration(callSeconds_);
    }
    if (callNoteTicks_ > 0) {
        // Alone, so that it reads whole in the narrowest call box; the timer is back after it.
        return callNote_;
    }
    const QString state =
        consultation_.holdsCustomer() ? QStringLiteral(" 保持中") : QStringLiteral(" 通话中");
    return callNumberText_ + state + context_.formatDuration(callSeconds_);
}

// Clearing the note ticks keeps a failed transfer's reason from showing up in the next call.
// callNumberText_ is not cleared and stays until another call replaces it.
void Softphone::endCall() {
    callSeconds_ = 0;
    isLineBusy_ = false;
    ringing_ = false;
    callNoteTicks_ = 0;
    consultation_.callLeft();
}

// Wraps a consultation step in effects. Presses pass isReport as false, so the status line waits
// until the switch confirms what was asked.
SoftphoneEffects Softphone::consulted(const ConsultStep& step, bool isReport) {
    SoftphoneEffects fx;
    fx.consult = step;
    // This has to run before the status test below: it supplies the number and lifts callSeconds_
    // above zero, without which a call picked up this way would get no status text.
    if (step.callReported) {
        // A call the switch still has (after a new login, or answered at the desk phone unseen).
        callNumberText_ = masked(consultation_.customer());
        callSeconds_ = 1;
        isLineBusy_ = true;
    }
    if (isReport && step.changed && callSeconds_ > 0 && consultation_.state() != ConsultState::NoCall) {
        fx.status = callTimerText();
    }
    return fx;
}

SoftphoneEffects Softphone::holdDataUpdate(qint16 line, qint16 status, const QString& assPhone) {
    if (!isCtiLogin_) {
        return {};
    }
    const SwitchReport kind = ::telvane::IsHeld(status) ? SwitchReport::Held : SwitchReport::Retrieved;
    return consulted(consultation_.report({kind, line, assPhone}));
}

// Any status other than kDivertDone counts as the customer coming back. The consultation is told
// first, since the block below depends on whether it is still in a consultation afterwards.
SoftphoneEffects Softphone::callDivertUpdate(qint16 line, qint16 status, const QString& assPhone,
                                             qint16 failure) {
    if (!isCtiLogin_) {
        return {};
    }
    const SwitchReport kind =
        status == ::telvane::kDivertDone ? SwitchReport::Transferred : SwitchReport::TransferBack;
    SoftphoneEffects fx = consulted(consultation_.report({kind, line, assPhone}));
    // For example, a blind transfer made at second 42 leaves the line free and the count running.
    // The failure marks the line busy again and shows 转移失败, with the reason if there is one.
    // Without the count check a late report would revive a call that has ended.
    if (sipBackEnd_ && kind == SwitchReport::TransferBack && callSeconds_ > 0 &&
        !consultation_.inConsultation()) {
        // A blind transfer that failed: its on-hook had freed the line, the customer is back.
        isLineBusy_ = true;
        callNote_ = WithReason(QStringLiteral("转移失败"), failure);
        callNoteTicks_ = kCallNoteSeconds;
        fx.status = callTimerText();
    }
    return fx;
}

// The handler receives only a description, so the error is reported against the line given at
// login and with an empty number.
SoftphoneEffects Softphone::errorOccur(const QString& description) {
    if (!isCtiLogin_) {
        return {};
    }
    return consulted(consultation_.report({SwitchReport::Error, lineId_, {}, description}));
}

// awaited is handed on unchanged for the consultation to match with its own request.
SoftphoneEffects Softphone::consultExpired(int awaited) {
    if (!isCtiLogin_) {
        return {};
    }
    return consulted(consultation_.expired(awaited));
}

SoftphoneEffects Softphone::holdPressed() {
    if (!isCtiLogin_) {
        return {};
    }
    return consulted(consultation_.holdPressed(), false);
}

SoftphoneEffects Softphone::consultPressed(const QString& target) {
    if (!isCtiLogin_) {
        return {};
    }
    return consulted(consultation_.consultPressed(target), false);
}

namespace {

// QVariantList::value gives an invalid QVariant for a position past the end, so a shorter event
// reads as an empty string here and as 0 in Short instead of failing.
QString Arg(const QVariantList& args, int i) {
    return args.value(i).toString();
}

qint16 Short(const QVariantList& args, int i) {
    // The cast keeps 16 bits, so 65537 would become 1.
    return static_cast<qint16>(args.value(i).toInt());
}

// The events the softphone follows, each with the arguments it reads (by position in the event).
struct SoftphoneEventRoute {
    int dispid;
    SoftphoneEffects (*handle)(Softphone&, const QVariantList&);
};

namespace ev = q5::telvane::event;
using Args = const QVariantList&;
// Positions differ between events: the party's number is argument 4 for idle, 5 for connected and
// 3 for busyPrompt. Check each index against its own event when adding a route. The lambdas
// capture nothing, which lets them convert to the plain function pointer in the table.
constexpr SoftphoneEventRoute kSoftphoneEvents[] = {
    {ev::kLoginOK, [](Softphone& p, Args a) { return p.loginOK(Short(a, 0)); }},
    {ev::kLoginErr, [](Softphone& p, Args a) { return p.loginErr(Arg(a, 1), Arg(a, 2)); }},
    {ev::kIdle, [](Softphone& p, Args a) { return p.idle(Short(a, 0), Arg(a, 4)); }},
    {ev::kHurryHangUp,
     [](Softphone& p, Args a) { return p.hurryHangUp(Short(a, 0), Arg(a, 4), Short(a, 6)); }},
    {ev::kLineError, [](Softphone& p, Args a) { return p.lineError(Arg(a, 4)); }},
    {ev::kDial, [](Softphone& p, Args a) { return p.dial(Short(a, 0), Arg(a, 4)); }},
    {ev::kOnCall, [](Softphone& p, Args a) { return p.onCall(Short(a, 0), Arg(a, 4)); }},
    {ev::kPhoneDisplay, [](Softphone& p, Args a) { return p.phoneDisplay(Arg(a, 4)); }},
    {ev::kDialedDisplay, [](Softphone& p, Args a) { return p.dialedDisplay(Arg(a, 4)); }},
    {ev::kCalledRing, [](Softphone& p, Args a) { return p.calledRing(Arg(a, 4), Arg(a, 9), Arg(a, 5)); }},
    {ev::kConnected,
     [](Softphone& p, Args a) { return p.connected(Short(a, 0), Short(a, 2), Arg(a, 5), Arg(a, 10)); }},
    {ev::kBusyPrompt, [](Softphone& p, Args a) { return p.busyPrompt(Short(a, 0), Arg(a, 3), Arg(a, 4)); }},
    {ev::kSockError, [](Softphone& p, Args a) { return p.sockError(a.value(1).toInt(), Arg(a, 2)); }},
    {ev::kHoldDataUpdate,
     [](Softphone& p, Args a) { return p.holdDataUpdate(Short(a, 0), Short(a, 2), Arg(a, 5)); }},
    {ev::kCallDivertUpdate,
     [](Softphone& p, Args a) {
         // The handler's parameter order is not the event's: failure comes last in the call but is
         // argument 3, ahead of the number at 5.
         return p.callDivertUpdate(Short(a, 0), Short(a, 2), Arg(a, 5), Short(a, 3));
     }},
    {ev::kErrorOccur, [](Softphone& p, Args a) { return p.errorOccur(Arg(a, 2)); }},
};

}  // namespace

// The first route with a matching id wins, so an id listed twice would never reach its second
// handler. An unlisted id gives empty effects, which lets the caller pass on events without
// filtering them.
SoftphoneEffects FollowControlEvent(Softphone& phone, int dispid, const QVariantList& args) {
    for (const SoftphoneEventRoute& route : kSoftphoneEvents) {
        if (route.dispid == dispid) {
            return route.handle(phone, args);
        }
    }
    return {};
}

}  // namespace q5::workspace
