#include "client/workspace/HoldControls.h"

#include <QAction>
#include <QMenu>
#include <QRect>

#include "client/platform/ControlHost.h"
#include "client/platform/PictureButton.h"
#include "client/platform/TelvaneIds.h"
#include "client/workspace/CallControlsWindow.h"
#include "client/workspace/Softphone.h"

namespace q5::workspace {

namespace {

// The hosted back-end has no completion of a consultation: it only shows its not-implemented box.
constexpr int kHostedPbxType = 0;

}  // namespace

HoldFaces HoldFacesFor(const Softphone& phone, bool completeOffered) {
    const bool can = phone.canHold();
    HoldFaces faces;
    switch (phone.holdPhase()) {
        case HoldPhase::None:
            faces.hold = {QStringLiteral("hold"), QStringLiteral("保持"), can};
            faces.consult = {QStringLiteral("consult"), QStringLiteral("咨询"), can};
            break;
        case HoldPhase::Held:
            faces.hold = {QStringLiteral("unhold"), QStringLiteral("恢复"), can};
            faces.consult = {QStringLiteral("consult"), QStringLiteral("咨询"), false};
            break;
        case HoldPhase::Consulting:
            faces.hold = {QStringLiteral("cancel"), QStringLiteral("取消"), can};
            faces.consult = completeOffered
                                ? HoldFace{QStringLiteral("complete"), QStringLiteral("完成转移"), can}
                                : HoldFace{QStringLiteral("consult"), QStringLiteral("咨询"), false};
            break;
    }
    // A disabled button greys with the picture of its resting face.
    if (!faces.hold.enabled) {
        faces.hold.imageKey = QStringLiteral("hold");
    }
    if (!faces.consult.enabled) {
        faces.consult.imageKey = QStringLiteral("consult");
    }
    return faces;
}

HoldControls::HoldControls(CallControlsWindow& window, QWidget* bar, QMenu* menu)
    : QObject(bar), window_(window) {
    hold_ = new PictureButton(bar);
    hold_->setObjectName(QStringLiteral("HoldButton"));
    consult_ = new PictureButton(bar);
    consult_->setObjectName(QStringLiteral("ConsultButton"));
    connect(hold_, &QAbstractButton::clicked, this, &HoldControls::HoldPressed);
    connect(consult_, &QAbstractButton::clicked, this, &HoldControls::ConsultPressed);
    holdAction_ = menu->addAction(QString(), this, [this] { PressUnlessLocked(window_, hold_); });
    holdAction_->setObjectName(QStringLiteral("HoldAction"));
    consultAction_ = menu->addAction(QString(), this, [this] { PressUnlessLocked(window_, consult_); });
    consultAction_->setObjectName(QStringLiteral("ConsultAction"));
    connect(&window.telephone(), &ControlHost::controlEvent, this,
            [this](int dispid, const QVariantList&) { OnControlEvent(dispid); });
    Refresh();
}

void HoldControls::Place(const QRect& hold, const QRect& consult) {
    hold_->setGeometry(hold);
    consult_->setGeometry(consult);
}

void HoldControls::Refresh() {
    const HoldFaces faces = HoldFacesFor(window_.softphone(), completeOffered_);
    const std::pair<PictureButton*, const HoldFace*> buttons[] = {{hold_, &faces.hold},
                                                                  {consult_, &faces.consult}};
    for (const auto& [button, face] : buttons) {
        button->setEnabled(face->enabled);
        button->SetImageKeys(face->imageKey);
        button->setAccessibleName(face->name);
    }
    const std::pair<QAction*, const HoldFace*> actions[] = {{holdAction_, &faces.hold},
                                                            {consultAction_, &faces.consult}};
    for (const auto& [action, face] : actions) {
        action->setText(face->name);
        action->setEnabled(face->enabled);
    }
}

void HoldControls::HoldPressed() {
    Softphone& phone = window_.softphone();
    const QVariantList line{QVariant::fromValue<short>(phone.lineId())};
    switch (phone.holdPressed()) {
        case HoldCommand::None:
            return;
        case HoldCommand::Hold:
            window_.telephone().Call(telvane::kCmdCallHold, line);
            return;
        case HoldCommand::UnHold:
            window_.telephone().Call(telvane::kCmdCallUnHold, line);
            return;
        case HoldCommand::CancelDivert:
            window_.telephone().Call(telvane::kCmdCancelDivert, line);
            return;
    }
}

void HoldControls::ConsultPressed() {
    Softphone& phone = window_.softphone();
    const QVariantList line{QVariant::fromValue<short>(phone.lineId())};
    switch (phone.consultPressed(window_.typedNumber())) {
        case ConsultCommand::None:
            return;
        case ConsultCommand::NoTarget:
            window_.AskForTransferTarget();
            return;
        case ConsultCommand::Divert:
            window_.telephone().Call(telvane::kCmdCallDivert, line);
            return;
        case ConsultCommand::CompleteDivert:
            window_.telephone().Call(telvane::kCmdCompleteDivert, line);
            return;
    }
}

void HoldControls::OnControlEvent(int dispid) {
    if (dispid == telvane::event::kLoginOK) {
        bool ok = false;
        const QVariant type = window_.telephone().GetProperty(telvane::kPbxType, &ok);
        completeOffered_ = !ok || type.toInt() != kHostedPbxType;
    }
    Refresh();
}

}  // namespace q5::workspace
