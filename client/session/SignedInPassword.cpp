#include "client/session/SignedInPassword.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace q5 {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kVerifierBytes = 32;
// Some milliseconds per check: nothing for the lock screen, costly for a guesser.
constexpr int kIterations = 20000;

QByteArray Stretch(const QString& password, const QByteArray& salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              kIterations, kVerifierBytes);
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

}  // namespace

void SignedInPassword::Set(const QString& password) {
    salt_ = QByteArray(kSaltBytes, '\0');
    QRandomGenerator::system()->generate(salt_.begin(), salt_.end());
    verifier_ = Stretch(password, salt_);
}

bool SignedInPassword::Matches(const QString& typed) const {
    return IsSet() && SameBytes(Stretch(typed, salt_), verifier_);
}

}  // namespace q5
