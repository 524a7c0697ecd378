#include "client/session/SignedInPassword.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include "client/session/SubMain.h"

namespace q5 {

namespace {

constexpr int kSaltBytes = 16;
static_assert(kSaltBytes % 4 == 0, "the salt is filled four bytes at a time");
constexpr int kVerifierBytes = 32;
// A few milliseconds per check on a desktop: nothing for the lock screen, costly for a guesser.
constexpr int kIterations = 20000;

QByteArray Stretch(const QString& credential, const QByteArray& salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, credential.toLatin1(), salt,
                                              kIterations, kVerifierBytes);
}

// The form the login sends as userpwd: the hex MD5 of the hex MD5.
QString Credential(const QString& password) {
    return MD5(MD5(password, 32), 32);
}

bool SameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Every byte is looked at, so the time taken says nothing about where they differ.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

bool IsHex(QStringView text) {
    for (QChar c : text) {
        if (!(c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

void SignedInPassword::Set(const QString& password) {
    salt_.resize(kSaltBytes);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt_.data()), kSaltBytes / 4);
    verifier_ = Stretch(Credential(password), salt_);
}

void SignedInPassword::Clear() {
    salt_.fill('\0');
    verifier_.fill('\0');
    salt_.clear();
    verifier_.clear();
}

bool SignedInPassword::Matches(const QString& typed) const {
    return IsSet() && MatchesCredential(Credential(typed));
}

bool SignedInPassword::IsDigestOf(QStringView hex) const {
    if (!IsSet() || hex.size() != 32 || !IsHex(hex)) {
        return false;
    }
    const QString digest = hex.toString().toLower();
    return MatchesCredential(digest) || MatchesCredential(MD5(digest, 32));
}

bool SignedInPassword::MatchesCredential(const QString& credential) const {
    return SameBytes(Stretch(credential, salt_), verifier_);
}

}  // namespace q5
