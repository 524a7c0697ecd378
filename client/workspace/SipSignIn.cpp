/*
 * Carries one password at a time from Start through a login attempt to LoginOk or LoginRefused,
 * and back through Typed when the agent has to be asked. state_ decides which calls count: LoginOk
 * acts only in Trying, Typed and Cancelled only in Asking. The returned Effects are requests for
 * the caller to carry out.
 */
#include "client/workspace/SipSignIn.h"

namespace q5::workspace {

QString SipSignIn::Start(const QString& signInPassword, const std::optional<QString>& kept) {
    state_ = State::Trying;
    source_ = kept ? Source::Kept : Source::SignIn;
    password_ = kept.value_or(signInPassword);
    remember_ = false;
    keptRefused_ = false;
    return password_;
}

SipSignIn::Effects SipSignIn::LoginOk() {
    Effects fx;
    if (state_ != State::Trying)
        return fx;
    if (source_ == Source::Typed && remember_)
        fx.keep = password_;
    else if (keptRefused_)
        fx.forgetKept = true;
    state_ = State::Idle;
    password_.clear();
    return fx;
}

SipSignIn::Effects SipSignIn::LoginRefused(const QString& errCode) {
    Effects fx;
    // Refused at the login, or later (a refresh after the PBX changed the password): ask either way,
    // but once while the dialog is up.
    if (state_ == State::Asking || errCode != QLatin1String(kRefusedPasswordCode))
        return fx;
    // Sticky, because Typed overwrites source_: kept refused, then a typed one registers without
    // remember, and LoginOk still sees the flag and asks for forgetKept.
    keptRefused_ = keptRefused_ || source_ == Source::Kept;
    refused_ = source_;
    state_ = State::Asking;
    password_.clear();
    fx.ask = true;
    return fx;
}

SipSignIn::Effects SipSignIn::Typed(const QString& password, bool remember) {
    Effects fx;
    if (state_ != State::Asking || password.isEmpty())
        return fx;
    state_ = State::Trying;
    source_ = Source::Typed;
    password_ = password;
    remember_ = remember;
    fx.loginWith = password;
    return fx;
}

void SipSignIn::Cancelled() {
    if (state_ == State::Asking)
        state_ = State::Idle;
}

}  // namespace q5::workspace
