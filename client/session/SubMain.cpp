/*
 * Runs the client from start-up to exit and supplies the text functions used for masking,
 * scrambling, hashing and time stamps. Main first fills the session record from config.ini and
 * settings() from q5.ini, then runs the login dialog, and enters the event loop only when the
 * login keeps the program running and a main window is loaded. The files come first because later
 * code takes its values from those two shared objects, as the one-argument UnscrambleHex does with
 * telKey. WriteConfigIni goes the other way, saving what was typed as the agent's own layer.
 */
#include "client/session/SubMain.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include "base/settings/ConfigLayers.h"
#include "base/settings/PbxTypeFile.h"
#include "client/platform/Certificates.h"
#include "client/platform/Clock.h"
#include "client/platform/MessageBoxes.h"
#include "client/platform/ProgramFolder.h"
#include "client/platform/SaveFile.h"
#include "client/platform/Services.h"
#include "client/session/ClientSettings.h"
#include "client/session/MainWindowLink.h"
#include "client/session/Session.h"
#include "client/session/frmLogin.h"

namespace q5 {

QString WorkstationCodePage() {
    return QString::fromStdString(
        q5::base::ReadSystemSettings(LocalPaths(SettingsLayers(kPbxTypeFile))).codepage);
}

namespace {

std::optional<base::ConfigFields> ReadConfigLayers(const QStringList& layers) {
    return base::ReadConfigFile(LocalPaths(layers), WorkstationCodePage().toStdString());
}

}  // namespace

bool ReadConfigIni(const QStringList& layers) {
    const std::optional<base::ConfigFields> fields = ReadConfigLayers(layers);
    // When the read gives nothing, the session record keeps its previous values; fields are never
    // half replaced.
    if (!fields)
        return false;
    SessionRecord& s = session();
    s.gsCtiIp = QString::fromStdString(fields->ctiIp);
    s.gsCtiPort = QString::fromStdString(fields->ctiPort);
    s.gsExtension = QString::fromStdString(fields->extension);
    s.gsAccount = QString::fromStdString(fields->account);
    s.gsServerIp = QString::fromStdString(fields->serverIp);
    s.gsServerPort = QString::fromStdString(fields->serverPort);
    s.gsProtocol = QString::fromStdString(fields->protocol);
    return true;
}

bool WriteConfigIni(const base::ConfigFields& typed) {
    QStringList below = SettingsLayers(base::kConfigFile);
    below.removeLast();  // the agent's own, which this replaces
    // With nothing readable below, the comparison runs against empty fields.
    const base::ConfigFields given = ReadConfigLayers(below).value_or(base::ConfigFields{});
    // The folder (SettingsFileToWrite makes it), the marker, then the file: a file this version
    // wrote is never taken for an older version's copy.
    const QString own = SettingsFileToWrite(base::kConfigFile);
    std::string problem;
    // A marker that cannot be written is only logged; the file is still saved, and the return
    // value speaks for the file alone.
    if (base::CurrentLayout() == base::Layout::Packaged &&
        !base::MarkConfigLayered(base::AgentSettingsFolder(), &problem))
        qWarning("q5: %s", problem.c_str());
    return WriteConfigFile(own, base::OwnConfigLines(typed, given), base::AgentFilesPrivacy());
}

void LayerOldConfigCopy() {
    if (base::CurrentLayout() != base::Layout::Packaged)
        return;
    std::string message;
    base::LayerOldConfigCopy(base::AgentSettingsFolder(), WorkstationCodePage().toStdString(), &message);
    if (!message.empty())
        qWarning("q5: %s", message.c_str());
}

bool WriteConfigFile(const QString& path, const base::ConfigFields& fields, base::Privacy privacy) {
    return SaveFile(path, QByteArray::fromStdString(base::ConfigFileText(fields)), privacy);
}

void ReadStartupFiles() {
    session().gsVersion = QString::fromLatin1(kClientVersion);
    // Runs before config.ini is read, so that the read below sees the layers as this step leaves
    // them.
    LayerOldConfigCopy();
    ReadConfigIni(SettingsLayers(base::kConfigFile));
    QString warning;
    // Must precede the CA check, which takes caFile from the settings put in force here.
    settings() = LoadClientSettings(SettingsLayers(kClientSettingsFile), &warning);
    for (const QString& problem : warning.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        qWarning("q5.ini: %s", qPrintable(problem));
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
        // The inner block destroys the login dialog before the main event loop starts.
        frmLogin login;
        login.exec();
        if (!login.keepsRunning()) {
            // Handed over to the updater, cancelled, or a failed load: the main window goes too.
            if (MainWindowLink* main = LoadedMainWindow())
                delete main->form();
            return 0;
        }
    }
    if (!LoadedMainWindow())
        return 0;
    return QApplication::exec();
}

// Hides five digits: mode 2, or a number of 5 to 8 characters, loses its last five; mode 1 keeps
// the last three visible. "12345678901" gives "123*****901" in mode 1 and "123456*****" in mode 2.
// Under 5 characters or in mode 0 the number comes back as it is; 9 or more characters in another
// mode give an empty text.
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

// The key must be at least as long as the text, since it is indexed by the text's positions;
// ScrambleHex cuts it to each chunk's length.
QString XorText(const QString& text, const QString& key) {
    QString out(text.size(), QChar());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(static_cast<char16_t>(text[i].unicode() ^ key[i].unicode()));
    return out;
}

// Only the low byte of each character is written, always as two lower-case digits;
// SecretScrubber's search for scrambles relies on that form.
QString ToHexText(const QString& text) {
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text)
        out += QStringLiteral("%1").arg(c.unicode() & 0xff, 2, 16, QLatin1Char('0'));
    return out;
}

// The key starts over with each chunk of its own length. "AB" with key "k" gives "2a29": 0x41 ^
// 0x6b is 0x2a and 0x42 ^ 0x6b is 0x29.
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
        // toUInt gives 0 for a pair it cannot read, which would put the key's own character into
        // the text. With key "k", "2a29" gives "AB" and "2a2" gives "A".
        if (!IsHexDigit(hex[2 * j]) || !IsHexDigit(hex[2 * j + 1]))
            break;
        const uint v = hex.mid(2 * j, 2).toUInt(nullptr, 16);
        out += QChar(static_cast<char16_t>((v ^ key[j % key.size()].unicode()) & 0xff));
    }
    return out;
}

// Negative input counts as 0, and hours appear only from 3600 seconds on: 125 gives "02:05", 3725
// gives "01:02:05".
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
    // Each lookahead tests for one kind of character from the start, so their order in the text is
    // free: "Passw0rd" passes, "password1" lacks a capital. The upper limit of 16 equals
    // MakePasswordBox's maximum length.
    static const QRegularExpression rule(QStringLiteral("^(?=.*[A-Z])(?=.*[a-z])(?=.*\\d).{8,16}$"));
    return rule.match(text).hasMatch();
}

QString MD5(const QString& text, short length) {
    // Hashed texts are ASCII; other characters go in as UTF-8.
    const QString hex =
        QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
    // Any length other than 32 gives the middle 16 digits of the same digest;
    // SecretScrubber::AddPassword registers both forms.
    return length == 32 ? hex : hex.mid(8, 16);
}

QString QueryValue(const QString& text) {
    // Percent-encoding leaves only ASCII, so Latin-1 loses nothing: "a b&c" becomes "a%20b%26c".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString TimeHHNNSS() {
    // 24-hour time with leading zeros, so always six digits: five past nine and 7 seconds is
    // "090507".
    return services().clock->Now().toString(QStringLiteral("HHmmss"));
}

QString TimeYYYYMMDDHHNNSS() {
    return services().clock->Now().toString(QStringLiteral("yyyyMMddHHmmss"));
}

}  // namespace q5
