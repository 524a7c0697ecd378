#include "client/workspace/AnswerControl.h"

#include <QAction>
#include <QMenu>
#include <QRect>

#include "client/platform/ControlHost.h"
#include "client/platform/PictureButton.h"
#include "client/platform/ProgramFolder.h"
#include "client/platform/TelvaneIds.h"
#include "client/workspace/Shortcuts.h"
#include "client/workspace/Softphone.h"
#include "client/workspace/frmMain.h"
#include "component/Guid.h"
#include "contract/BackendIds.h"
#include "control/PbxTypeFile.h"

namespace q5::workspace {

namespace {

constexpr int kHostedPbxType = 0;
// Answer comes before dial (F2) and hang up (F3).
constexpr const char* kAnswerKey = "F1";

}  // namespace

bool IsSoftphoneBackEnd(const QStringList& pbxTypeLayers) {
    // Read as the control reads its own file when its window is created.
    const std::vector<std::string> layers = LocalPaths(pbxTypeLayers);
    if (::telvane::ReadPbxType(layers) != kHostedPbxType) {
        return false;
    }
    const auto parsed = com::ParseGuid(::telvane::ReadHostedClsid(layers));
    return parsed && *parsed == hostedapi::kSipBackendClsid;
}

bool AnswerOfferedAfter(int dispid, const QVariantList& args, bool loggedIn, bool offeredBefore) {
    namespace event = telvane::event;
    switch (dispid) {
        case event::kCalledRing:
            // The window ignores a ring without a number, and any while the phone is offline.
            return offeredBefore || (loggedIn && !args.value(4).toString().isEmpty());
        case event::kLoginOK:
        case event::kConnected:
        case event::kIdle:
        case event::kHurryHangUp:
        case event::kSockError:
            return false;
        default:
            return offeredBefore && loggedIn;
    }
}

AnswerControl::AnswerControl(frmMain& window, QWidget* bar, QMenu* menu, bool softphone)
    : QObject(&window), window_(window), onBar_(softphone) {
    button_ = new PictureButton(bar);
    button_->setObjectName(QStringLiteral("AnswerButton"));
    button_->setAccessibleName(QStringLiteral("接听"));
    button_->SetImageKeys(QStringLiteral("answer"));
    button_->setVisible(onBar_);
    if (!onBar_) {
        button_->setFocusPolicy(Qt::NoFocus);  // nothing for the keyboard to stop at
    }
    connect(button_, &QAbstractButton::clicked, this, &AnswerControl::Pressed);
    if (onBar_) {
        // First in the call menu, with its key; a key obeys the button as a click does.
        action_ = new QAction(QStringLiteral("接听"), menu);
        menu->insertAction(menu->actions().value(0), action_);
        action_->setObjectName(QStringLiteral("AnswerAction"));
        action_->setShortcut(QKeySequence(QString::fromLatin1(kAnswerKey)));
        action_->setShortcutContext(Qt::WindowShortcut);
        window.addAction(action_);
        connect(action_, &QAction::triggered, this, [this] { PressUnlessLocked(window_, button_); });
        const QString tip =
            QStringLiteral("快捷键 ") + action_->shortcut().toString(QKeySequence::NativeText);
        button_->setToolTip(tip);
        button_->setAccessibleDescription(tip);
    }
    connect(window.Telvane1, &ControlHost::controlEvent, this, &AnswerControl::OnControlEvent);
    // Hanging up a call that still rings rejects it: nothing is left to answer.
    connect(window.Picture6, &QAbstractButton::clicked, this, [this] { Offer(false); });
    Offer(false);
}

void AnswerControl::Place(const QRect& where) {
    button_->setGeometry(where);
}

void AnswerControl::Pressed() {
    if (!ringing_ || !window_.phone().isCtiLogin) {
        return;
    }
    window_.Telvane1->Call(telvane::kCmdOffHook, {QVariant::fromValue<short>(window_.phone().lineId)});
    // Answered once: the switch's connected event follows, a second press would have no call.
    Offer(false);
}

void AnswerControl::OnControlEvent(int dispid, const QVariantList& args) {
    Offer(AnswerOfferedAfter(dispid, args, window_.phone().isCtiLogin, ringing_));
}

void AnswerControl::Offer(bool ringing) {
    ringing_ = onBar_ && ringing;
    button_->setEnabled(ringing_);
    if (action_) {
        action_->setEnabled(ringing_);
    }
}

}  // namespace q5::workspace
