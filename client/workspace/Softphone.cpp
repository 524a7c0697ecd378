#include "client/workspace/Softphone.h"

#include "client/workspace/WorkspaceRules.h"
#include "contract/CallState.h"

namespace q5::workspace {

ButtonImages CallButtonImages(CallButton button, bool isNoDisturb, bool isInQueue) {
    switch (button) {
        case CallButton::Dial:
            return {"dail", "dail_1", "dail_2"};
        case CallButton::Transfer:
            return {"move", "move_1", "move_2"};
        case CallButton::HangUp:
            return {"hangup", "hangup_1", "hangup_2"};
        case CallButton::NoDisturb:
            // The "idle" face has no greyed picture; a disabled button always greys as "busy".
            return isNoDisturb ? ButtonImages{"idle", "idle_1", "busy_2"}
                               : ButtonImages{"busy", "busy_1", "busy_2"};
        case CallButton::Queue:
            return isInQueue ? ButtonImages{"outqueue", "outqueue_1", "outqueue_2"}
                             : ButtonImages{"inqueue", "inqueue_1", "outqueue_2"};
    }
    return {};
}

Softphone::Softphone(Context context) : context_(std::move(context)) {}

QString Softphone::captionPrefix() const {
    return QStringLiteral("Q5系统客户端【") + context_.version() + QStringLiteral("】");
}

SoftphoneEffects Softphone::loginOK(qint16 id) {
    SoftphoneEffects fx;
    fx.caption =
        captionPrefix() + QStringLiteral("【分机") + context_.extension() + QStringLiteral("登陆成功】");
    lineId = id;
    isCtiLogin = true;
    endHold();
    fx.sendNoDisturbOff = true;
    isNoDisturb = false;
    fx.status = QStringLiteral("空闲中");
    isLineBusy = false;
    isInQueue = true;
    fx.callButtonsEnabled = true;
    fx.panel4 = QStringLiteral("【电话可用】");
    return fx;
}

SoftphoneEffects Softphone::loginErr(const QString& errCode, const QString& errDesc) {
    SoftphoneEffects fx;
    fx.caption = captionPrefix() + QStringLiteral("【分机") + context_.extension() +
                 QStringLiteral("登录失败！ 错误代码：") + errCode + QStringLiteral(" 详细描述：") + errDesc +
                 QStringLiteral("】");
    isCtiLogin = false;
    return fx;
}

SoftphoneEffects Softphone::idle() {
    endHold();
    callSeconds = 0;
    isLineBusy = false;
    return {.status = QStringLiteral("空闲中")};
}

SoftphoneEffects Softphone::hurryHangUp() {
    endHold();
    callSeconds = 0;
    isLineBusy = false;
    return {.status = QStringLiteral("请挂机")};
}

SoftphoneEffects Softphone::dial() {
    return {.status = QStringLiteral("已摘机")};
}

SoftphoneEffects Softphone::onCall(const QString& assPhone) {
    if (!isCtiLogin) {
        return {};
    }
    return {.status = QStringLiteral("正在拨打") + masked(assPhone), .letEventsRun = true};
}

SoftphoneEffects Softphone::phoneDisplay(const QString& assPhone) {
    if (!isCtiLogin) {
        return {};
    }
    return {.status = QStringLiteral("有来电") + masked(assPhone)};
}

SoftphoneEffects Softphone::dialedDisplay(const QString& assPhone) {
    if (!isCtiLogin) {
        return {};
    }
    isLineBusy = true;
    return {.status = QStringLiteral("正在连接") + masked(assPhone)};
}

SoftphoneEffects Softphone::calledRing(const QString& assPhone, const QString& holdUserPhone) {
    if (!isCtiLogin) {
        return {};
    }
    const QString n = NormalizeTel(assPhone, RuleB | RuleC);
    if (n.isEmpty()) {
        return {};
    }
    isLineBusy = true;
    return {.status = QStringLiteral("坐席振铃") + masked(n),
            .screenPop = ScreenPop{n, holdUserPhone, false},
            .maximizeIfMinimized = true};
}

SoftphoneEffects Softphone::connected(qint16 ioFlag, const QString& assPhone, const QString& holdUserPhone) {
    if (!isCtiLogin) {
        return {};
    }
    if (holdPhase == HoldPhase::Consulting) {
        return {};  // the colleague answered: the caller's call and its timer go on
    }
    SoftphoneEffects fx;
    if (telvane::OpensScreenPopWhenAnswered(ioFlag)) {
        fx.screenPop = ScreenPop{NormalizeTel(assPhone, RuleA | RuleB | RuleC), holdUserPhone, true};
    }
    callNumberText = masked(assPhone);
    fx.status = callNumberText + QStringLiteral("通话中 00:00");
    callSeconds = 1;
    isLineBusy = true;
    return fx;
}

SoftphoneEffects Softphone::busyPrompt(const QString& assPhone, const QString& assUserName) {
    if (!isCtiLogin) {
        return {};
    }
    return {.screenPop = ScreenPop{assPhone, assUserName, false}, .maximizeIfMinimized = true};
}

SoftphoneEffects Softphone::sockError() {
    if (!isCtiLogin) {
        return {};
    }
    SoftphoneEffects fx;
    fx.status = QStringLiteral("CTI连接断开");
    fx.callButtonsEnabled = false;
    fx.caption = captionPrefix() + QStringLiteral("【CTI连接已断开】");
    isCtiLogin = false;
    isLineBusy = false;
    callSeconds = 0;
    endHold();
    fx.panel4 = QStringLiteral("【电话不可用】");
    return fx;
}

DialOutcome Softphone::dialNumber(const QString& number, const QDateTime& now, const QString& strWX) {
    if (!isCtiLogin || isLineBusy) {
        return {};
    }
    if (ClockSecondsBetween(lastDialTime, now) <= 5) {
        return {DialVerdict::TooSoon, {}};
    }
    const NumberCheck check = CheckDialNumber(number);
    if (check == NumberCheck::NotNumeric) {
        return {DialVerdict::NotNumeric, {}};
    }
    lastDialTime = now;
    if (check == NumberCheck::TooLong) {
        return {DialVerdict::TooLong, {}};
    }
    isLineBusy = true;
    // Extensions are short; anything longer is an outside number and gets the line prefix.
    return {DialVerdict::Dial, number.size() >= 5 ? strWX + number : number};
}

QString Softphone::dialingStatus(const QString& phone) const {
    return QStringLiteral("正在拨打") + masked(phone);
}

std::optional<QString> Softphone::hangUp() {
    if (!isCtiLogin) {
        return std::nullopt;
    }
    callSeconds = 0;
    isLineBusy = false;
    endHold();
    return QStringLiteral("已挂机");
}

TransferVerdict Softphone::transfer(const QString& target) const {
    if (!isCtiLogin) {
        return TransferVerdict::Ignored;
    }
    if (callSeconds == 0) {
        return TransferVerdict::NoCall;
    }
    if (target.trimmed().isEmpty()) {
        return TransferVerdict::NoTarget;
    }
    return TransferVerdict::Go;
}

void Softphone::transferDone() {
    isLineBusy = false;
}

bool Softphone::toggleNoDisturb() {
    isNoDisturb = !isNoDisturb;
    return isNoDisturb;
}

bool Softphone::toggleQueue() {
    const bool wasInQueue = isInQueue;
    isInQueue = !isInQueue;
    return wasInQueue;
}

std::optional<QString> Softphone::tickCallTimer() {
    if (callSeconds <= 0) {
        return std::nullopt;
    }
    const QString text = callTimerText();
    ++callSeconds;
    return text;
}

QString Softphone::callTimerText() const {
    const QString state =
        holdPhase == HoldPhase::None ? QStringLiteral(" 通话中") : QStringLiteral(" 保持中");
    return callNumberText + state + context_.formatDuration(callSeconds);
}

void Softphone::endHold() {
    holdPhase = HoldPhase::None;
    consultTarget.clear();
}

SoftphoneEffects Softphone::holdDataUpdate(qint16 status) {
    if (!canHold()) {
        return {};
    }
    SoftphoneEffects fx;
    if (!telvane::IsHeld(status)) {
        endHold();
    } else if (!consultTarget.isEmpty() && holdPhase != HoldPhase::Consulting) {
        holdPhase = HoldPhase::Consulting;
        fx.consultDial = consultTarget;
    } else if (holdPhase == HoldPhase::None) {
        holdPhase = HoldPhase::Held;
    }
    fx.status = callTimerText();
    return fx;
}

HoldCommand Softphone::holdPressed() {
    if (!canHold()) {
        return HoldCommand::None;
    }
    switch (holdPhase) {
        case HoldPhase::None:
            consultTarget.clear();  // a consultation the switch refused is not asked for any more
            return HoldCommand::Hold;
        case HoldPhase::Held:
            return HoldCommand::UnHold;
        case HoldPhase::Consulting:
            return HoldCommand::CancelDivert;
    }
    return HoldCommand::None;
}

ConsultCommand Softphone::consultPressed(const QString& target) {
    if (!canHold() || holdPhase == HoldPhase::Held) {
        return ConsultCommand::None;
    }
    if (holdPhase == HoldPhase::Consulting) {
        return ConsultCommand::CompleteDivert;
    }
    if (target.trimmed().isEmpty()) {
        return ConsultCommand::NoTarget;
    }
    consultTarget = target.trimmed();
    return ConsultCommand::Divert;
}

}  // namespace q5::workspace
