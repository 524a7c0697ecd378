#pragma once
// Rules of the login that need no window.

#include <QString>

namespace q5 {

bool IsValidIP(const QString& text);
bool IsValidDomain(const QString& text);

// The two requests of a login attempt, relative to the base address protocol://host:port/.
// Values the agent typed are percent-encoded; digits, letters and hex stay as they are.
QString CodeRegistrationUrl(const QString& base, const QString& hhnnss, const QString& code,
                            const QString& requestKey);
struct LoginRequest {
    QString account;  // trimmed, case as typed
    QString password;
    QString code;  // as typed
    QString mac;   // scrambled MAC of the PC, or empty
    QString extension;
    QString hhnnss;
    QString requestKey;
};
QString LoginUrl(const QString& base, const LoginRequest& r);

// Message of the login answer word for lbmsg; *known false for an answer outside the table.
QString LoginAnswerMessage(const QString& answer, bool* known);

// The display options of other.dtm.
struct DisplayOptions {
    short telHide = 1;
    QString wx;
};
// requestOk false (the request failed): the defaults. A hide character that is not a digit keeps
// currentHide.
DisplayOptions ParseOtherDtm(const QString& text, bool requestOk, short currentHide);

// Caps Lock state seen from a typed character: a letter whose case disagrees with Shift means Caps
// Lock is on. Keys that are not letters keep the previous state; the Caps Lock key toggles it.
bool CapsLockAfterKey(int key, const QString& text, bool shift, bool previous);

// The account's first character is a single-byte character of the system code page.
bool StartsWithSingleByte(const QString& account);

}  // namespace q5
