/*
 * Shows the hold and consultation buttons with their menu items, and turns the softphone's steps
 * into calls on the telephone control. A press or an overdue answer asks the softphone what to do
 * and hands the result to the window's Follow; Apply carries a step out by starting the answer
 * timer, calling the control and redrawing. Refresh derives the faces anew from the softphone's
 * state and runs after every control event. Kept here are only the request awaited and whether the
 * back-end completes a transfer.
 */
#include "client/workspace/HoldControls.h"

#include <QAction>
#include <QMenu>
#include <QRect>
#include <QTimer>

#include "client/platform/ControlHost.h"
#include "client/platform/MessageBoxes.h"
#include "client/platform/PictureButton.h"
#include "client/platform/Services.h"
#include "client/platform/TelvaneIds.h"
#include "client/workspace/CallControlsWindow.h"
#include "client/workspace/Softphone.h"

namespace q5::workspace {

namespace {

// The hosted back-end has no completion of a consultation: it only shows its not-implemented box.
constexpr int kHostedPbxType = 0;

// The faces of the two buttons in each state of the consultation; a face waiting on the switch
// cannot be pressed.
struct FaceRow {
    ConsultState state;
    const char* hold;
    const char* holdName;
    bool holdEnabled;
    const char* consult;
    const char* consultName;
    bool consultEnabled;  // 完成转移 also needs a colleague's leg and a back-end that completes
};
// NoCall must stay first: HoldFacesFor falls back on the first row for a state that has none,
// which leaves both buttons disabled. The second button is enabled in two rows only, Talking to
// start a consultation and Consulting to complete it.
constexpr FaceRow kFaces[] = {
    {ConsultState::NoCall, "hold", "保持", false, "consult", "咨询", false},
    {ConsultState::Talking, "hold", "保持", true, "consult", "咨询", true},
    {ConsultState::HoldRefused, "hold", "保持", false, "consult", "咨询", false},
    {ConsultState::ConsultRefused, "hold", "保持", true, "consult", "咨询", false},
    {ConsultState::HoldRequested, "hold", "保持", false, "consult", "咨询", false},
    {ConsultState::Held, "unhold", "恢复", true, "consult", "咨询", false},
    {ConsultState::RetrieveRequested, "unhold", "恢复", false, "consult", "咨询", false},
    {ConsultState::ConsultRequested, "hold", "保持", false, "consult", "咨询", false},
    {ConsultState::Consulting, "cancel", "取消", true, "complete", "完成转移", true},
    {ConsultState::CancelRequested, "cancel", "取消", false, "complete", "完成转移", false},
    {ConsultState::CompleteRequested, "cancel", "取消", false, "complete", "完成转移", false},
};

struct RequestRow {
    SwitchRequest request;
    int method;
};
// A request that Apply may send needs a row here. MethodOf gives 0 for one without, and Apply
// would hand that 0 to the control as the method.
constexpr RequestRow kRequests[] = {
    {SwitchRequest::Hold, telvane::kCmdCallHold},
    {SwitchRequest::UnHold, telvane::kCmdCallUnHold},
    {SwitchRequest::CallDivert, telvane::kCmdCallDivert},
    {SwitchRequest::Dial, telvane::kCmdDial},
    {SwitchRequest::CancelDivert, telvane::kCmdCancelDivert},
    {SwitchRequest::CompleteDivert, telvane::kCmdCompleteDivert},
};

int MethodOf(SwitchRequest request) {
    for (const RequestRow& row : kRequests) {
        if (row.request == request) {
            return row.method;
        }
    }
    return 0;
}

}  // namespace

// Starts from the table's row and only narrows it: without a CTI login both faces are disabled,
// whatever the row says.
HoldFaces HoldFacesFor(const Softphone& phone, bool completeOffered) {
    const Consultation& c = phone.consultation();
    const FaceRow* row = &kFaces[0];
    for (const FaceRow& r : kFaces) {
        if (r.state == c.state()) {
            row = &r;
        }
    }
    const bool on = phone.isCtiLogin();
    HoldFaces faces{
        {QString::fromLatin1(row->hold), QString::fromUtf8(row->holdName), on && row->holdEnabled},
        {QString::fromLatin1(row->consult), QString::fromUtf8(row->consultName), on && row->consultEnabled}};
    if (c.state() == ConsultState::Consulting) {
        // Where the back-end cannot complete, the second button goes back to a greyed 咨询. The
        // canComplete test below cannot enable it again, since it only adds a condition.
        if (!completeOffered) {
            faces.consult = {QStringLiteral("consult"), QStringLiteral("咨询"), false};
        }
        faces.consult.enabled = faces.consult.enabled && c.canComplete();
    }
    // A disabled button greys its own face, so that what it shows is what a screen reader names.
    return faces;
}

// The bar is the parent of this object and of both buttons, so they end together; window is held
// by reference and must live longer. The menu items are connected with this object as context, so
// a menu that outlives the bar does not call into a destroyed object.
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
    answerDue_ = new QTimer(this);
    // One shot for each request: starting the timer again for the next request drops the earlier
    // bound.
    answerDue_->setSingleShot(true);
    connect(answerDue_, &QTimer::timeout, this, &HoldControls::AnswerOverdue);
    connect(&window.telephone(), &ControlHost::controlEvent, this,
            [this](int dispid, const QVariantList&) { OnControlEvent(dispid); });
    // Comes last because it writes to both buttons and both items, and the items have no text
    // until then.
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

void HoldControls::Apply(const ConsultStep& step) {
    const Softphone& phone = window_.softphone();
    // A step that awaits nothing leaves the timer and awaited_ alone, so a bound already running
    // still fires for the earlier request.
    if (step.awaited != 0) {
        awaited_ = step.awaited;
        answerDue_->start(phone.consultation().answerMs());
    }
    if (step.send != SwitchRequest::None) {
        // The line comes first for every method, as a short; only Dial takes a second argument.
        QVariantList args{QVariant::fromValue<short>(phone.lineId())};
        if (step.send == SwitchRequest::Dial) {
            // The extension as typed, like the transfer's: no outside-line prefix, no dial checks.
            args << step.phone;
        }
        window_.telephone().Call(MethodOf(step.send), args);
    }
    // Runs before the two prompts below, so that the buttons already show the new state when the
    // agent is asked for a number or told of a refusal.
    Refresh();
    if (step.noTarget) {
        window_.AskForTransferTarget();
    }
    if (step.refusal) {
        services().boxes->Show({*step.refusal, QString(), MsgIcon::Warning});
    }
}

void HoldControls::HoldPressed() {
    window_.Follow(window_.softphone().holdPressed());
}

// The typed number goes along with every press, also with one that completes a consultation; the
// softphone decides whether the step needs it.
void HoldControls::ConsultPressed() {
    window_.Follow(window_.softphone().consultPressed(window_.typedNumber()));
}

// The timer is not stopped when an answer comes, so this can run for a request already settled.
// The id tells the softphone which request the time was for.
void HoldControls::AnswerOverdue() {
    window_.Follow(window_.softphone().consultExpired(awaited_));
}

void HoldControls::OnControlEvent(int dispid) {
    // The back-end's type is read at login only, and the result holds until the next login. A type
    // that cannot be read counts as able to complete; without the test of ok, the 0 from an empty
    // value would equal kHostedPbxType.
    if (dispid == telvane::event::kLoginOK) {
        bool ok = false;
        const QVariant type = window_.telephone().GetProperty(telvane::kPbxType, &ok);
        completeOffered_ = !ok || type.toInt() != kHostedPbxType;
    }
    Refresh();
}

}  // namespace q5::workspace
