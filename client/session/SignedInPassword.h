#pragma once
// The signed-in agent's password as the workstation needs it once the sign-in is done: enough to
// check a typed password (the lock screen) and to recognise the digests of it that q5 sends, never
// the text itself. What is kept is a salted, stretched digest (PBKDF2-SHA256) of the login's
// password digest, so a memory image gives neither the password nor the credential the CRM checks.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace q5 {

class SignedInPassword {
  public:
    // At a successful sign-in, and after an accepted password change; a new salt each time.
    void Set(const QString& password);
    void Clear();
    bool IsSet() const { return !verifier_.isEmpty(); }

    // The typed text is the signed-in password: exact and case-sensitive. Nothing matches while
    // nobody has signed in.
    bool Matches(const QString& typed) const;

    // The text is one of the password's 32-digit hex digests that q5 builds, in either case: its
    // MD5, or the MD5 of that MD5 (the userpwd and newpasswd the CRM receives).
    bool IsDigestOf(QStringView hex) const;

  private:
    bool MatchesCredential(const QString& credential) const;

    QByteArray salt_;
    QByteArray verifier_;  // PBKDF2 of MD5(MD5(password)) under salt_; empty while nobody signed in
};

}  // namespace q5
