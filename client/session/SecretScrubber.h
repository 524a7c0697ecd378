#pragma once
// Takes every form in which q5 sends or keeps a secret out of a text that leaves the machine (the
// diagnostics archive). The forms of a password are known only by a salted digest: the scrubber
// keeps no copy of the password, and finds a form by hashing the windows of the form's length that
// pass a cheap byte-sum test first.
//
// Besides the forms it is given it always takes out the values of the query parameters that carry
// secrets in q5's own requests (userpwd, newpasswd, key, sign, _), whichever password or day they
// come from, and the ScrambleHex texts of the keys it is given.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace q5 {

// What q5 scrambles with a key, so a run of hex digits that unscrambles to such a text is known as
// one of its scrambles.
enum class Scrambles {
    RequestTexts,  // RequestKey: time + key + code or account, the MAC address (13 or more characters)
    Numbers,       // TelKey: phone numbers (3 or more digits)
};

class SecretScrubber {
  public:
    SecretScrubber();

    // The password as typed and URL-encoded, its MD5 (32 and 16 digits) and the MD5 of its MD5
    // (the login's userpwd, the password change's newpasswd), hex in either case.
    void AddPassword(const QString& password);
    // A text that must appear nowhere (a cookie's value), as it is and URL-encoded.
    void AddText(const QString& text);
    // A key of ScrambleHex: as it is, URL-encoded, and every scramble made with it.
    void AddKey(const QString& key, Scrambles scrambles);

    // The text with every secret replaced by "********".
    QByteArray Scrub(const QByteArray& text) const;

  private:
    struct Key {
        QByteArray key;
        Scrambles scrambles;
    };
    struct Span {
        qsizetype from;
        qsizetype to;
    };

    void AddForm(const QByteArray& form);
    void AddWithUrlForms(const QString& text);
    QByteArray Digest(QByteArrayView form) const;
    void FindForms(const QByteArray& text, QList<Span>* found) const;
    void FindScrambles(const QByteArray& text, QList<Span>* found) const;

    QByteArray salt_;
    QSet<qsizetype> lengths_;
    QSet<quint64> sums_;  // length and byte sum of each form, for the cheap test
    QSet<QByteArray> digests_;
    QList<Key> keys_;
};

// The forms of every password q5 sent in this run (each login attempt, each password change).
SecretScrubber& sentSecrets();

}  // namespace q5
