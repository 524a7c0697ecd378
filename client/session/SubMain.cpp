#include "client/session/SubMain.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include "client/platform/Certificates.h"
#include "client/platform/Clock.h"
#include "client/platform/LegacyText.h"
#include "client/platform/MessageBoxes.h"
#include "client/platform/ProgramFolder.h"
#include "client/platform/Services.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/session/frmLogin.h"
#include "client/workspace/frmMain.h"
#include "component/IniFile.h"

namespace q5 {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// Line n of config.ini, its prefix length: the value starts right after it.
struct ConfigLine {
    const char* prefix;
    QString SessionRecord::*field;
};
const ConfigLine kConfigLines[] = {
    {"Ip:", &SessionRecord::gsCtiIp},          {"Port:", &SessionRecord::gsCtiPort},
    {"fenji:", &SessionRecord::gsExtension},   {"account:", &SessionRecord::gsAccount},
    {"serverIP:", &SessionRecord::gsServerIp}, {"serverPort:", &SessionRecord::gsServerPort},
    {"protocol:", &SessionRecord::gsProtocol},
};
}  // namespace

QString WorkstationCodePage() {
    // The control's own reading of the same key: section [system], key codepage.
    const auto name = com::ReadProfileString((ProgramFolder() + QLatin1String(kPbxTypeFile)).toStdString(),
                                             "system", "codepage");
    return name && !name->empty() ? QString::fromStdString(*name) : QString::fromLatin1(kDefaultCodePage);
}

bool ReadConfigIni(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A file carried over from an older workstation is in its ANSI code page; ours are UTF-8.
    const QStringList lines = DecodeLegacyText(f.readAll(), WorkstationCodePage()).split(kCrLf);
    SessionRecord& s = session();
    // By position only: a line in the wrong place fills the wrong field.
    for (int i = 0; i < 7; ++i) {
        const int start = static_cast<int>(qstrlen(kConfigLines[i].prefix));
        s.*kConfigLines[i].field = i < lines.size() ? lines[i].mid(start) : QString();
    }
    if (s.gsProtocol != QLatin1String("https"))
        s.gsProtocol = QStringLiteral("http");
    return true;
}

bool WriteConfigIni(const QString& path, const ConfigFields& f) {
    const QString values[7] = {f.ctiIp,    f.ctiPort,    f.extension, f.account,
                               f.serverIp, f.serverPort, f.protocol};
    QString text;
    for (int i = 0; i < 7; ++i)
        text += QLatin1String(kConfigLines[i].prefix) + values[i].trimmed() + kCrLf;
    // Written to a temporary file first, so a failed write never leaves half a file.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(text.toUtf8());
    return out.commit();
}

void ReadStartupFiles() {
    session().gsVersion = QString::fromLatin1(kClientVersion);
    ReadConfigIni(ProgramFolder() + QLatin1String(kConfigFile));
    QString warning;
    settings() = LoadClientSettings(ProgramFolder() + QLatin1String(kClientSettingsFile), &warning);
    if (!warning.isEmpty())
        qWarning("q5.ini: %s", qPrintable(warning));
    // HTTPS still works with the system's CAs, but the site's own CA will be refused: say so now.
    QString caProblem;
    ReadCaFile(settings().caFile, &caProblem);
    if (!caProblem.isEmpty()) {
        qWarning("q5.ini: %s", qPrintable(caProblem));
        services().boxes->Show({caProblem, QString(), MsgIcon::Warning});
    }
}

int Main() {
    ReadStartupFiles();
    {
        frmLogin login;
        if (!login.endsProgram())
            login.exec();
        if (!login.keepsRunning()) {
            // Handed over to the updater, cancelled, or a failed load: the main window goes too.
            delete frmMain::instance();
            return 0;
        }
    }
    if (!frmMain::instance())
        return 0;
    return QApplication::exec();
}

QString MaskTel(const QString& tel, short mode) {
    const auto n = tel.size();
    if (n < 5 || mode == 0)
        return tel;
    if (n < 9 || mode == 2)
        return tel.left(n - 5) + QStringLiteral("*****");
    if (mode == 1)
        return tel.left(n - 8) + QStringLiteral("*****") + tel.right(3);
    return {};
}

QString XorText(const QString& text, const QString& key) {
    QString out(text.size(), QChar());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(static_cast<char16_t>(text[i].unicode() ^ key[i].unicode()));
    return out;
}

QString ToHexText(const QString& text) {
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text)
        out += QStringLiteral("%1").arg(c.unicode() & 0xff, 2, 16, QLatin1Char('0'));
    return out;
}

QString ScrambleHex(const QString& text, const QString& key) {
    if (text.isEmpty() || key.isEmpty())
        return {};
    const auto k = key.size();
    QString out;
    for (qsizetype pos = 0; pos < text.size(); pos += k) {
        const QString chunk = text.mid(pos, k);
        out += ToHexText(XorText(chunk, key.left(chunk.size())));
    }
    return out;
}

QString UnscrambleHex(const QString& hex) {
    return UnscrambleHex(hex, settings().telKey);
}

static bool IsHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

QString UnscrambleHex(const QString& hex, const QString& key) {
    // A pair that is not hex, or a lone last digit, ends the text there.
    QString out;
    if (key.isEmpty())
        return out;
    for (qsizetype j = 0; 2 * j + 1 < hex.size(); ++j) {
        if (!IsHexDigit(hex[2 * j]) || !IsHexDigit(hex[2 * j + 1]))
            break;
        const uint v = hex.mid(2 * j, 2).toUInt(nullptr, 16);
        out += QChar(static_cast<char16_t>((v ^ key[j % key.size()].unicode()) & 0xff));
    }
    return out;
}

QString FormatDuration(int seconds) {
    const int s = seconds < 0 ? 0 : seconds;
    const int h = s / 3600, m = (s - 3600 * h) / 60, r = s - 3600 * h - 60 * m;
    QString out;
    if (h > 0)
        out += QStringLiteral("0%1:").arg(h);
    out += QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(r, 2, 10, QLatin1Char('0'));
    return out;
}

bool IsStrongPassword(const QString& text) {
    static const QRegularExpression rule(QStringLiteral("^(?=.*[A-Z])(?=.*[a-z])(?=.*\\d).{8,16}$"));
    return rule.match(text).hasMatch();
}

QString MD5(const QString& text, short length) {
    // Hashed texts are ASCII; other characters go in as UTF-8.
    const QString hex =
        QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
    return length == 32 ? hex : hex.mid(8, 16);
}

QString QueryValue(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString TimeHHNNSS() {
    return services().clock->Now().toString(QStringLiteral("HHmmss"));
}

QString TimeYYYYMMDDHHNNSS() {
    return services().clock->Now().toString(QStringLiteral("yyyyMMddHHmmss"));
}

}  // namespace q5
