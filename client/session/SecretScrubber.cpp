#include "client/session/SecretScrubber.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cctype>

#include "client/session/SubMain.h"

namespace q5 {

namespace {

const QByteArray kScrubbed = QByteArrayLiteral("********");
// Shorter texts would blank out ordinary words; the secrets are longer.
constexpr qsizetype kShortest = 4;
constexpr qsizetype kShortestRequestText = 13;  // "hhnnss" + a 6-character key + at least one more
constexpr qsizetype kShortestNumber = 3;

quint64 SumKey(qsizetype length, quint64 sum) {
    return (static_cast<quint64>(length) << 40) | sum;
}

quint64 ByteSum(QByteArrayView bytes) {
    quint64 sum = 0;
    for (const char c : bytes) {
        sum += static_cast<unsigned char>(c);
    }
    return sum;
}

bool IsLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "%2f" for "%2F": servers and logs write percent escapes in either case.
QByteArray LowerEscapes(QByteArray encoded) {
    for (qsizetype i = 0; i + 2 < encoded.size(); ++i) {
        if (encoded[i] == '%') {
            encoded[i + 1] = static_cast<char>(std::tolower(static_cast<unsigned char>(encoded[i + 1])));
            encoded[i + 2] = static_cast<char>(std::tolower(static_cast<unsigned char>(encoded[i + 2])));
        }
    }
    return encoded;
}

// Letters, digits and -._~ no encoder escapes; every other character one encoder leaves and another
// escapes (encodeURIComponent leaves !*'(), a browser's form *, Python's quote /), and a space may
// also be '+'.
bool Unreserved(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

enum class Written { AsItIs, Escaped, Plus };

int WaysToWrite(char32_t c) {
    return c == ' ' ? 3 : 2;
}

QByteArray WriteInUrl(const QList<uint>& chars, const QList<uint>& optional, const QList<int>& way) {
    QByteArray form;
    for (const uint c : chars) {
        const char32_t code = c;
        const QString one = QString::fromUcs4(&code, 1);
        const auto written = Unreserved(c) ? Written::AsItIs : static_cast<Written>(way[optional.indexOf(c)]);
        form += written == Written::AsItIs    ? one.toUtf8()
                : written == Written::Escaped ? QUrl::toPercentEncoding(one)
                                              : QByteArray("+");
    }
    return form;
}

// Beyond this many ways a text is taken out only as it is, wholly escaped, and as Qt writes a query.
constexpr qsizetype kMostUrlForms = 1024;

// Every way a URL encoder may write the text (escapes in capitals): each character other than the
// unreserved ones as it is or escaped, a space also as '+'.
QList<QByteArray> UrlForms(const QString& text) {
    const QList<uint> chars = text.toUcs4();
    QList<uint> optional;  // the text's distinct characters that an encoder may escape
    qsizetype ways = 1;
    for (const uint c : chars) {
        if (!Unreserved(c) && !optional.contains(c) && ways <= kMostUrlForms) {
            optional << c;
            ways *= WaysToWrite(c);
        }
    }
    if (ways > kMostUrlForms) {
        const QByteArray escaped = QUrl::toPercentEncoding(text);
        return {escaped, QByteArray(escaped).replace("%20", "+"),
                QUrl::toPercentEncoding(text, "!$'()*,;:@/?")};
    }
    QList<QByteArray> forms;
    QList<int> way(optional.size(), 0);  // how each optional character is written
    for (qsizetype n = 0; n < ways; ++n) {
        forms << WriteInUrl(chars, optional, way);
        // The next way, counted like a number whose digits are the characters' ways.
        for (qsizetype i = 0; i < optional.size() && ++way[i] == WaysToWrite(optional[i]); ++i) {
            way[i] = 0;
        }
    }
    return forms;
}

// Whether `plain` is what q5 scrambles with a key of this kind.
bool LooksScrambled(QByteArrayView plain, Scrambles scrambles) {
    if (scrambles == Scrambles::Numbers) {
        return plain.size() >= kShortestNumber &&
               std::all_of(plain.begin(), plain.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return plain.size() >= kShortestRequestText &&
           std::all_of(plain.begin(), plain.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

}  // namespace

SecretScrubber::SecretScrubber() : salt_(32, '\0') {
    QRandomGenerator::system()->generate(salt_.begin(), salt_.end());
}

QByteArray SecretScrubber::Digest(QByteArrayView form) const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt_);
    hash.addData(form);
    return hash.result();
}

void SecretScrubber::AddForm(const QByteArray& form) {
    if (form.size() < kShortest) {
        return;
    }
    lengths_.insert(form.size());
    sums_.insert(SumKey(form.size(), ByteSum(form)));
    digests_.insert(Digest(form));
}

void SecretScrubber::AddWithUrlForms(const QString& text) {
    AddForm(text.toUtf8());
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; })) {
        AddForm(text.toLatin1());  // a log written in a single-byte code page
    }
    for (const QByteArray& encoded : UrlForms(text)) {
        AddForm(encoded);
        AddForm(LowerEscapes(encoded));
    }
}

void SecretScrubber::AddPassword(const QString& password) {
    if (password.isEmpty()) {
        return;
    }
    AddWithUrlForms(password);
    const QString md5 = MD5(password, 32);
    for (const QString& digest : {md5, MD5(password, 16), MD5(md5, 32)}) {
        AddForm(digest.toLatin1());
        AddForm(digest.toUpper().toLatin1());
    }
}

void SecretScrubber::AddText(const QString& text) {
    AddWithUrlForms(text);
}

void SecretScrubber::AddKey(const QString& key, Scrambles scrambles) {
    if (key.isEmpty()) {
        return;
    }
    AddWithUrlForms(key);
    keys_.append({key.toLatin1(), scrambles});
}

void SecretScrubber::FindForms(const QByteArray& text, QList<Span>* found) const {
    for (const qsizetype length : lengths_) {
        if (length > text.size()) {
            continue;
        }
        quint64 sum = ByteSum(QByteArrayView(text).first(length));
        for (qsizetype at = 0;; ++at) {
            if (sums_.contains(SumKey(length, sum)) &&
                digests_.contains(Digest(QByteArrayView(text).sliced(at, length)))) {
                found->append({at, at + length});
            }
            if (at + length == text.size()) {
                break;
            }
            sum += static_cast<unsigned char>(text[at + length]);
            sum -= static_cast<unsigned char>(text[at]);
        }
    }
}

// ScrambleHex writes two lower-case hex digits a character, the key starting over every key length
// from the first character: a run of such digits that unscrambles to what q5 scrambles is one.
void SecretScrubber::FindScrambles(const QByteArray& text, QList<Span>* found) const {
    if (keys_.isEmpty()) {
        return;
    }
    for (qsizetype at = 0; at < text.size();) {
        if (!IsLowerHex(text[at]) || (at > 0 && IsAlnum(text[at - 1]))) {
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < text.size() && IsLowerHex(text[end])) {
            ++end;
        }
        const bool whole = end == text.size() || !IsAlnum(text[end]);
        if (whole && (end - at) % 2 == 0) {
            const QByteArray scrambled = QByteArray::fromHex(text.mid(at, end - at));
            for (const Key& k : keys_) {
                QByteArray plain = scrambled;
                for (qsizetype i = 0; i < plain.size(); ++i) {
                    plain[i] = static_cast<char>(plain[i] ^ k.key[i % k.key.size()]);
                }
                if (LooksScrambled(plain, k.scrambles)) {
                    found->append({at, end});
                    break;
                }
            }
        }
        at = end;
    }
}

QByteArray SecretScrubber::Scrub(const QByteArray& text) const {
    QList<Span> found;
    FindForms(text, &found);
    FindScrambles(text, &found);
    // The values of the secret-carrying parameters of q5's own requests, of any day's password.
    static const QRegularExpression parameter(
        QStringLiteral("[?&](?:userpwd|newpasswd|key|sign|_)=([^&\\s\\[\\]<>\"'#]+)"));
    // Latin-1 maps byte to character one to one, so the offsets are the bytes'.
    const QString latin = QString::fromLatin1(text);
    for (auto m = parameter.globalMatch(latin); m.hasNext();) {
        const QRegularExpressionMatch value = m.next();
        found.append({value.capturedStart(1), value.capturedEnd(1)});
    }
    if (found.isEmpty()) {
        return text;
    }
    std::sort(found.begin(), found.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    QByteArray out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (qsizetype i = 0; i < found.size();) {
        Span merged = found[i];
        for (++i; i < found.size() && found[i].from <= merged.to; ++i) {
            merged.to = std::max(merged.to, found[i].to);
        }
        out += QByteArrayView(text).sliced(copied, merged.from - copied);
        out += kScrubbed;
        copied = merged.to;
    }
    out += QByteArrayView(text).sliced(copied);
    return out;
}

SecretScrubber& sentSecrets() {
    static SecretScrubber scrubber;
    return scrubber;
}

}  // namespace q5
