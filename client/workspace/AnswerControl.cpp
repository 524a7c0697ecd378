#include "client/workspace/AnswerControl.h"

#include <QAction>
#include <QMenu>
#include <QRect>

#include "base/settings/PbxTypeFile.h"
#include "client/platform/ControlHost.h"
#include "client/platform/PictureButton.h"
#include "client/platform/ProgramFolder.h"
#include "client/platform/TelvaneIds.h"
#include "client/workspace/CallControlsWindow.h"
#include "client/workspace/Softphone.h"
#include "component/Guid.h"
#include "contract/BackendIds.h"

namespace q5::workspace {

namespace {

constexpr int kHostedPbxType = 0;
// Answer comes before dial (F2) and hang up (F3).
constexpr const char* kAnswerKey = "F1";

}  // namespace

bool IsSoftphoneBackEnd(const QStringList& pbxTypeLayers) {
    // Read as the control reads its own file when its window is created.
    const std::vector<std::string> layers = LocalPaths(pbxTypeLayers);
    if (q5::base::ReadPbxType(layers) != kHostedPbxType) {
        return false;
    }
    const auto parsed = com::ParseGuid(q5::base::ReadHostedClsid(layers));
    return parsed && *parsed == hostedapi::kSipBackendClsid;
}

AnswerControl::AnswerControl(CallControlsWindow& window, QWidget* bar, QMenu* menu, bool softphone)
    : QObject(bar), window_(window), onBar_(softphone) {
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
        window.TakeKey(action_);
        connect(action_, &QAction::triggered, this, [this] { PressUnlessLocked(window_, button_); });
        const QString tip =
            QStringLiteral("快捷键 ") + action_->shortcut().toString(QKeySequence::NativeText);
        button_->setToolTip(tip);
        button_->setAccessibleDescription(tip);
    }
    connect(&window.telephone(), &ControlHost::controlEvent, this, &AnswerControl::Refresh);
    Refresh();
}

QKeySequence AnswerControl::key() const {
    return action_ ? action_->shortcut() : QKeySequence();
}

void AnswerControl::Place(const QRect& where) {
    button_->setGeometry(where);
}

void AnswerControl::Pressed() {
    Softphone& phone = window_.softphone();
    if (onBar_ && phone.answerPressed()) {
        window_.telephone().Call(telvane::kCmdOffHook, {QVariant::fromValue<short>(phone.lineId())});
    }
    Refresh();
}

void AnswerControl::Refresh() {
    const bool offered = onBar_ && window_.softphone().isRinging();
    button_->setEnabled(offered);
    if (action_) {
        action_->setEnabled(offered);
    }
}

}  // namespace q5::workspace
