/*
 * Turns what happens on the softphone into what the agent sees around the main window: the tray
 * icon and its tooltip, desktop notifications, the link line of the status bar and the list of
 * recent calls. AfterControlEvent takes each control event with its effects, settles the link
 * first, then the call records, and recomputes the tray state last. That state is read from the
 * softphone itself, so the softphone has to have handled the event before it comes here. While the
 * link is down a one-second timer keeps the countdown moving through RefreshLinkLine.
 */
#include "client/workspace/DeskCompanion.h"

#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <utility>

#include "client/platform/DesktopNotifications.h"
#include "client/platform/DesktopTray.h"
#include "client/platform/TelvaneIds.h"
#include "client/workspace/Softphone.h"
#include "client/workspace/WorkspaceWidgets.h"

namespace q5::workspace {

namespace {

const QString kAppTitle = QStringLiteral("q5坐席客户端");

struct StateLook {
    AgentState state;
    const char* text;
    QRgb colour;
};
// The first row is also what LookOf falls back to, so a state without a row of its own shows as
// LinkDown; keep that row on top.
const StateLook kLooks[] = {
    {AgentState::LinkDown, "CTI连接断开", qRgb(0x80, 0x80, 0x80)},
    {AgentState::Ringing, "坐席振铃", qRgb(0xF0, 0xA0, 0x00)},
    {AgentState::Talking, "通话中", qRgb(0xD0, 0x20, 0x20)},
    {AgentState::NoDisturb, "免打扰", qRgb(0x60, 0x30, 0xA0)},
    {AgentState::Ready, "空闲中", qRgb(0x20, 0xA0, 0x40)},
};

const StateLook& LookOf(AgentState state) {
    for (const StateLook& l : kLooks) {
        if (l.state == state) {
            return l;
        }
    }
    return kLooks[0];
}

QIcon StateIcon(AgentState state) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(LookOf(state).colour));
    p.setPen(QPen(Qt::white, 2));
    // The circle spans 3 to 29 and the 2-wide pen adds 1 on each side, so the outline ends at 2
    // and 30, inside the 32-pixel pixmap.
    p.drawEllipse(3, 3, 26, 26);
    return QIcon(pixmap);
}

}  // namespace

QString AgentStateText(AgentState state) {
    return QString::fromUtf8(LookOf(state).text);
}

// The context's phone must be set by now, since the first tray state is read from it here. The
// link timer is only prepared; RefreshLinkLine starts and stops it.
DeskCompanion::DeskCompanion(Context context, int reconnectMs, StatusPanels* status, QObject* parent)
    : QObject(parent), context_(std::move(context)), health_(reconnectMs), status_(status) {
    linkTimer_ = new QTimer(this);
    linkTimer_->setInterval(1000);
    connect(linkTimer_, &QTimer::timeout, this, &DeskCompanion::RefreshLinkLine);
    tray_ = new DesktopTray(this);
    connect(tray_, &DesktopTray::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) {
            context_.restoreWindow();
        }
    });
    state_ = CurrentState();
    StateChanged();
}

DeskCompanion::~DeskCompanion() = default;

// The account is asked for on each access, so go through here and not to recent_ directly, or a
// call may land in the list opened for an earlier account.
RecentCallsStore& DeskCompanion::recent() {
    recent_.OpenFor(context_.account());
    return recent_;
}

void DeskCompanion::ClearRecentCalls() {
    recent().Clear();
}

void DeskCompanion::AfterControlEvent(int dispid, const SoftphoneEffects& fx) {
    namespace ev = q5::telvane::event;
    const QDateTime now = context_.now();
    switch (dispid) {
        case ev::kLoginOK:
            // Asked before Up() clears the break: a sign-in with no break before it brings no
            // notification.
            if (health_.isDown()) {
                NotifyInBackground(kAppTitle, QStringLiteral("CTI连接已恢复"));
            }
            linkUp_ = true;
            health_.Up();
            RefreshLinkLine();
            break;
        case ev::kSockError:
            // A server that is away from the sign-in on breaks the link as much as one that goes
            // later: either back-end's first report starts the countdown.
            if (health_.isDown()) {
                health_.Reported(now);
            } else {
                // linkUp_ is set by a login alone, so a break before the first one ends no call,
                // and a break after it does so once.
                if (std::exchange(linkUp_, false)) {
                    CallEnded();
                }
                health_.Down(now);
                NotifyInBackground(kAppTitle, QStringLiteral("CTI连接断开"));
            }
            RefreshLinkLine();
            break;
        default:
            break;
    }
    // Ringing, answered, ended: an event that carries several effects is recorded in the order of
    // a call. The list gets the number as it is, the notification the masked one.
    if (fx.callRang) {
        recent().calls().Ringing(*fx.callRang, now, fx.callerName);
        const QString caller = context_.mask(*fx.callRang);
        NotifyInBackground(QStringLiteral("坐席振铃"),
                           fx.callerName.isEmpty() ? caller : caller + QStringLiteral("  ") + fx.callerName);
    }
    if (fx.callAnswered) {
        recent().calls().Answered(*fx.callAnswered, now);
    }
    if (fx.callEnded) {
        CallEnded();
    }
    if (fx.callLost) {
        NotifyInBackground(QStringLiteral("通话中断"), context_.mask(*fx.callLost));
    }
    StateChanged();
}

void DeskCompanion::Dialled(const QString& number) {
    recent().calls().Dialled(number, context_.now());
    StateChanged();
}

void DeskCompanion::CallEnded() {
    // Written to disk only when Ended reports true, so a second end for the same event need not
    // save again.
    if (recent().calls().Ended(context_.now())) {
        recent().Save();
    }
}

AgentState DeskCompanion::CurrentState() const {
    const Softphone& p = *context_.phone;
    switch (p.state()) {
        case SoftphoneState::Offline:
            return AgentState::LinkDown;
        case SoftphoneState::SettingUp:
            // A call being set up without ringing here, such as one the agent dials, counts as
            // Talking.
            return p.isRinging() ? AgentState::Ringing : AgentState::Talking;
        case SoftphoneState::Talking:
            return AgentState::Talking;
        case SoftphoneState::Ready:
            break;
    }
    // No-disturb shows only while the line is Ready; during a call the call's state wins.
    return p.isNoDisturb() ? AgentState::NoDisturb : AgentState::Ready;
}

void DeskCompanion::StateChanged() {
    state_ = CurrentState();
    tray_->setIcon(StateIcon(state_));
    tray_->setToolTip(kAppTitle + QStringLiteral("：") + AgentStateText(state_));
}

void DeskCompanion::RefreshLinkLine() {
    if (!health_.isDown()) {
        linkTimer_->stop();
        status_->setLinkHealth({}, {}, false);
        announcedAttempts_ = -1;
        return;
    }
    // The seconds count down silently; the break and each further attempt are announced.
    const QDateTime now = context_.now();
    const int attempts = health_.attempts(now);
    // From -1, a break with 0 attempts is announced, the next tick with 0 again is silent, and
    // attempt 1 is announced. The reset to -1 on recovery makes the next break heard even at 0.
    status_->setLinkHealth(health_.StatusText(now), health_.ShortStatusText(now),
                           std::exchange(announcedAttempts_, attempts) != attempts);
    // start() on a running timer begins its second anew, so repeated link errors would hold back
    // the countdown.
    if (!linkTimer_->isActive()) {
        linkTimer_->start();
    }
}

void DeskCompanion::NotifyInBackground(const QString& summary, const QString& body) {
    if (!context_.windowActive()) {
        NotifyDesktop(summary, body);
    }
}

}  // namespace q5::workspace
