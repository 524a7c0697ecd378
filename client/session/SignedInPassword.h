#pragma once
// The signed-in agent's password as the lock screen needs it once the sign-in is done: enough to
// check a typed password, never the text itself. What is kept is a salted, stretched digest
// (PBKDF2-SHA256), so a memory image of q5 gives neither the password nor the digest the CRM checks.

#include <QByteArray>
#include <QString>

namespace q5 {

class SignedInPassword {
  public:
    // At a successful sign-in, and after an accepted password change; a new salt each time.
    void Set(const QString& password);
    bool IsSet() const { return !verifier_.isEmpty(); }

    // The typed text is the signed-in password: exact and case-sensitive. Nothing matches while
    // nobody has signed in.
    bool Matches(const QString& typed) const;

  private:
    QByteArray salt_;
    QByteArray verifier_;  // PBKDF2 of the password's UTF-8 under salt_; empty while nobody signed in
};

}  // namespace q5
