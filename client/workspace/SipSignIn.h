#pragma once
// The password of the SIP back-end's registration (only that back-end gets one: the CTI login
// stays without). The first login takes the one the keyring keeps for the extension, else the
// agent's sign-in password (call centres give the CRM account and the PBX account the same one).
// A refusal asks the agent for the extension's SIP password, once for each refusal; the typed one
// is kept in the keyring when the agent asked for it and it registered. A kept password that is
// refused asks again, and goes once another registered. The password is held only until its
// outcome is known.

#include <QString>
#include <optional>

namespace q5::workspace {

// loginErr's code of a refused password.
inline constexpr const char* kRefusedPasswordCode = "3";

class SipSignIn {
  public:
    enum class State { Idle, Trying, Asking };
    enum class Source { SignIn, Kept, Typed };

    struct Effects {
        bool ask = false;                  // open the SIP password dialog
        std::optional<QString> loginWith;  // log in again with this password
        std::optional<QString> keep;       // keep this password in the keyring
        bool forgetKept = false;           // the kept one was wrong: out of the keyring
    };

    // The password of the first login.
    QString Start(const QString& signInPassword, const std::optional<QString>& kept);
    Effects LoginOk();
    Effects LoginRefused(const QString& errCode);
    // The agent typed a password in the dialog, or closed it.
    Effects Typed(const QString& password, bool remember);
    void Cancelled();

    State state() const { return state_; }
    // What was refused last, for the dialog's words.
    Source refused() const { return refused_; }

  private:
    State state_ = State::Idle;
    Source source_ = Source::SignIn;
    Source refused_ = Source::SignIn;
    QString password_;
    bool remember_ = false;
    bool keptRefused_ = false;
};

}  // namespace q5::workspace
