/*
 * Builds the settings in layers: compiled-in defaults first, then the values of the ini file that
 * pass their checks. A rejected value leaves its default in place and adds one line to a problem
 * list, so a single bad entry does not stop the rest from loading. The loader returns a separate
 * object; settings() holds the shared one, which changes only when someone assigns to it.
 */
#include "client/session/ClientSettings.h"

#include <QFileInfo>
#include <QSettings>

#include "client/platform/ProgramFolder.h"

namespace q5 {

namespace {
// The range 0x21 to 0x7e leaves out the space and control characters, so "ab cd1" is refused
// although it has six characters.
bool IsKeyText(const QString& key) {
    if (key.size() != 6)
        return false;
    for (QChar c : key)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    return true;
}

// A sequence can hold several key combinations, and one unknown key among them spoils the whole.
bool IsKeySequence(const QKeySequence& keys) {
    if (keys.isEmpty())
        return false;
    for (int i = 0; i < keys.count(); ++i)
        if (keys[i].key() == Qt::Key_unknown)
            return false;
    return true;
}

void TakeKey(QSettings& ini, const char* name, QString& target, QStringList& problems) {
    if (!ini.contains(QLatin1String(name)))
        return;
    const QString value = ini.value(QLatin1String(name)).toString();
    if (IsKeyText(value))
        target = value;
    else
        problems
            << QStringLiteral("%1 must be 6 printable ASCII characters; the built-in value stays").arg(name);
}

// toInt clears ok for text such as "15s" or a number too large for an int; zero and negatives fail
// the second test.
void TakePositive(QSettings& ini, const char* name, const char* unit, int& target, QStringList& problems) {
    if (!ini.contains(QLatin1String(name)))
        return;
    bool ok = false;
    const int value = ini.value(QLatin1String(name)).toInt(&ok);
    if (ok && value > 0)
        target = value;
    else
        problems << QStringLiteral("%1 must be a positive number of %2").arg(name, unit);
}
}  // namespace

ClientSettings DefaultClientSettings() {
    ClientSettings s;
    // QStringLiteral needs a string literal, so the build must define these macros as quoted text.
    s.requestKey = QStringLiteral(Q5_DEFAULT_REQUEST_KEY);
    s.telKey = QStringLiteral(Q5_DEFAULT_TEL_KEY);
    s.makerSiteUrl = QStringLiteral(Q5_DEFAULT_MAKER_SITE_URL);
    s.makerName = QString::fromUtf8(Q5_DEFAULT_MAKER_NAME);
    s.makerTel = QStringLiteral(Q5_DEFAULT_MAKER_TEL);
    return s;
}

ClientSettings LoadClientSettings(const QString& iniPath, QString* warning) {
    ClientSettings s = DefaultClientSettings();
    // Returns before *warning is written, so the caller's string keeps its earlier content.
    if (!QFileInfo::exists(iniPath))
        return s;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("q5"));
    QStringList problems;
    TakeKey(ini, "RequestKey", s.requestKey, problems);
    TakeKey(ini, "TelKey", s.telKey, problems);
    // These four values are not checked: a key present with an empty value blanks its default.
    s.makerSiteUrl = ini.value(QStringLiteral("MakerSiteUrl"), s.makerSiteUrl).toString();
    s.makerName = ini.value(QStringLiteral("MakerName"), s.makerName).toString();
    s.makerTel = ini.value(QStringLiteral("MakerTel"), s.makerTel).toString();
    s.caFile = ini.value(QStringLiteral("CaFile"), s.caFile).toString();
    TakePositive(ini, "HttpTimeoutMs", "milliseconds", s.httpTimeoutMs, problems);
    TakePositive(ini, "LockMinuteSeconds", "seconds", s.lockMinuteSeconds, problems);
    // Groups nest, so without this the next one would be read as q5/shortcuts.
    ini.endGroup();
    ini.beginGroup(QStringLiteral("shortcuts"));
    for (const QString& command : ini.childKeys()) {
        // A list value (a comma in the text) comes back joined, as written.
        const QString text = ini.value(command).toStringList().join(QLatin1Char(','));
        const QKeySequence keys = QKeySequence::fromString(text, QKeySequence::PortableText);
        // Blank text is stored as an empty sequence, which takes the command's key away; a command
        // not listed gets no entry and keeps its default.
        if (text.trimmed().isEmpty() || IsKeySequence(keys))
            s.shortcuts.insert(command, keys);
        else
            problems << QStringLiteral("[shortcuts] %1=%2 is not a key sequence; its default key stays")
                            .arg(command, text);
    }
    // Also clears an old warning when there were no problems.
    if (warning)
        *warning = problems.join(QLatin1Char('\n'));
    return s;
}

ClientSettings& settings() {
    static ClientSettings current = DefaultClientSettings();
    return current;
}

}  // namespace q5
