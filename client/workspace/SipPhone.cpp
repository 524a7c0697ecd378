/*
 * Signs the softphone in and asks the agent for the SIP password when signIn_ calls for it.
 * LoginPassword() has to run first, as it sets the user that Key() and later logins use. Control
 * events go into signIn_, whose answer Apply() carries out; a question leads to Ask(), and what
 * the agent types comes back through Apply(). A call that could not be answered is reported apart
 * from this.
 */
#include "client/workspace/SipPhone.h"

#include <QTimer>

#include "base/settings/IniFile.h"
#include "client/platform/ControlHost.h"
#include "client/platform/MessageBoxes.h"
#include "client/platform/ProgramFolder.h"
#include "client/platform/Services.h"
#include "client/platform/TelvaneIds.h"
#include "client/workspace/CallControlsWindow.h"
#include "client/workspace/SipPasswordDialog.h"

namespace q5::workspace {

namespace {

constexpr int kLockedRetryMs = 1000;

QString RefusedWords(SipSignIn::Source source) {
    switch (source) {
        case SipSignIn::Source::SignIn:
            return QStringLiteral("登录密码");
        case SipSignIn::Source::Kept:
            return QStringLiteral("保存的SIP密码");
        case SipSignIn::Source::Typed:
            return QStringLiteral("输入的SIP密码");
    }
    return {};
}

}  // namespace

QString AudioTroubleText(const QString& key, const QString& deviceAndReason) {
    // Splits at the first colon and space alone, so "hw:1: open: busy" gives the device "hw:1" and
    // the reason "open: busy". A text without them is all device, with an empty reason.
    const QString device = deviceAndReason.section(QStringLiteral(": "), 0, 0);
    const QString reason = deviceAndReason.section(QStringLiteral(": "), 1);
    return QStringLiteral(
               "接听失败：音频设备无法使用，来电已挂断。\r\n设备：%1（q5.ini [sip] %2）\r\n原因：%3\r\n"
               "请在 文件 → 音频设备 中选择可用的设备。")
        .arg(device, key, reason);
}

SipPhone::SipPhone(CallControlsWindow& window, QWidget* dialogParent, std::function<void(QDialog&)> runModal)
    : QObject(dialogParent), window_(window), dialogParent_(dialogParent), runModal_(std::move(runModal)) {
    connect(&window.telephone(), &ControlHost::controlEvent, this, &SipPhone::OnControlEvent);
}

SecretKey SipPhone::Key() const {
    const q5::base::SettingsFile q5Ini = q5::base::SettingsFile::Read(LocalPaths(SettingsLayers("q5.ini")));
    // The part before the first comma is the extension: "801,2" gives 801, and a user without a
    // comma is taken whole.
    return {user_.section(QLatin1Char(','), 0, 0),
            QString::fromStdString(q5Ini.Value("sip", "Registrar").value_or("")).trimmed()};
}

QString SipPhone::LoginPassword(const QString& user, const QString& signInPassword) {
    user_ = user;
    QString problem;
    const std::optional<QString> kept = SecretStore::Find(Key(), &problem);
    // Goes by the reported problem and not by whether a password was found; it later decides
    // whether the dialog offers 记住密码.
    keyring_ = problem.isEmpty();
    if (!keyring_)
        qWarning("q5: the keyring cannot be asked for the SIP password: %s", qPrintable(problem));
    return signIn_.Start(signInPassword, kept);
}

void SipPhone::OnControlEvent(int dispid, const QVariantList& args) {
    namespace event = telvane::event;
    if (dispid == event::kLoginOK) {
        Apply(signIn_.LoginOk());
    } else if (dispid == event::kLoginErr) {
        Apply(signIn_.LoginRefused(args.value(1).toString()));
    } else if (dispid == event::kRcommandErr && args.value(2).toInt() == kAnswerCommandOp) {
        const QString key = args.value(3).toString();
        const QString what = args.value(4).toString();
        qWarning("q5: the SIP phone could not answer ([sip] %s): %s", qPrintable(key), qPrintable(what));
        // Not inside the control's event: the box waits for the agent.
        QTimer::singleShot(0, this, [key, what] {
            services().boxes->Show(
                {AudioTroubleText(key, what), QStringLiteral("接听失败"), MsgIcon::Warning});
        });
    }
}

void SipPhone::Apply(const SipSignIn::Effects& fx) {
    // Put off to the event loop, since Apply() may be running inside the control's event and Ask()
    // runs a modal dialog.
    if (fx.ask)
        QTimer::singleShot(0, this, &SipPhone::Ask);
    // user_ goes out whole here, with whatever follows the comma; only the keyring key is cut down
    // to the extension.
    if (fx.loginWith)
        window_.telephone().Call(telvane::kLogin, {user_, *fx.loginWith});
    QString problem;
    if (fx.keep && !SecretStore::Keep(Key(), *fx.keep, &problem))
        services().boxes->Show({QStringLiteral("SIP密码未能保存到系统钥匙环：") + problem,
                                QStringLiteral("SIP密码"), MsgIcon::Warning});
    if (fx.forgetKept && !SecretStore::Forget(Key(), &problem))
        qWarning("q5: the refused SIP password stays in the keyring: %s", qPrintable(problem));
}

void SipPhone::Ask() {
    // Time has passed since the timer was set, so the state is looked at again; this also ends the
    // retries under a locked screen once the question no longer stands.
    if (signIn_.state() != SipSignIn::State::Asking)
        return;
    if (window_.isLocked()) {
        QTimer::singleShot(kLockedRetryMs, this, &SipPhone::Ask);
        return;
    }
    SipPasswordDialog dialog(Key().extension, RefusedWords(signIn_.refused()), keyring_, dialogParent_);
    // runModal_ has to return only after the dialog is closed: the dialog lives in this stack
    // frame and its result is read right after.
    runModal_(dialog);
    if (dialog.result() == QDialog::Accepted)
        Apply(signIn_.Typed(dialog.password(), dialog.remember()));
    else
        signIn_.Cancelled();
}

}  // namespace q5::workspace
