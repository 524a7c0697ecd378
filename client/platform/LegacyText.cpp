#include "client/platform/LegacyText.h"

#include <errno.h>
#include <iconv.h>

#include <QStringDecoder>

namespace q5 {

namespace {

// Web pages label GBK text "gb2312" (browsers read both as GBK); iconv's GB2312 would refuse the
// GBK-only characters.
QByteArray IconvName(const QString& charset) {
    const QString lower = charset.trimmed().toLower();
    if (lower == QLatin1String("gb2312") || lower == QLatin1String("x-gbk") || lower == QLatin1String("gbk"))
        return QByteArrayLiteral("GBK");
    return charset.trimmed().toLatin1();
}

// Whole text through iconv to UTF-8; a sequence the code page cannot read gives one U+FFFD and
// the reading goes on after its first byte.
bool IconvToUtf8(const QByteArray& bytes, const QByteArray& from, QByteArray* utf8) {
    iconv_t cd = iconv_open("UTF-8", from.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    QByteArray out;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<qsizetype>(o - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            out.append("\xEF\xBF\xBD");  // EILSEQ or a sequence cut by the end: skip one byte
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    *utf8 = std::move(out);
    return true;
}

bool IsValidUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);  // decode() is lazy: the conversion runs here
    return !utf8.hasError();
}

}  // namespace

bool DecodeInCharset(const QByteArray& bytes, const QString& charset, QString* text) {
    QByteArray utf8;
    if (!IconvToUtf8(bytes, IconvName(charset), &utf8))
        return false;
    *text = QString::fromUtf8(utf8);
    return true;
}

QString DecodeLegacyText(const QByteArray& bytes, const QString& codePage) {
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    QString text;
    if (DecodeInCharset(bytes, codePage, &text) ||
        DecodeInCharset(bytes, QString::fromLatin1(kDefaultCodePage), &text))
        return text;
    return QString::fromUtf8(bytes);
}

}  // namespace q5
