/*
 * Builds the client's settings from compiled-in defaults overlaid with the values read from the
 * ini layers. Each Take function looks up one key of the [q5] section and leaves its target alone
 * when the key is absent. Values that fail a check are skipped and described in a list, so loading
 * always yields a complete set. The [shortcuts] section is read afterwards, key by key.
 */
#include "client/session/ClientSettings.h"

#include <optional>

#include "base/settings/IniFile.h"
#include "client/platform/ProgramFolder.h"

namespace q5 {

namespace {
// The range 0x21 to 0x7e leaves out the space and control characters: "abc 12" has six characters
// but fails at the space (0x20). Each accepted character is one byte in UTF-8.
bool IsKeyText(const QString& key) {
    if (key.size() != 6)
        return false;
    for (QChar c : key)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    return true;
}

bool IsKeySequence(const QKeySequence& keys) {
    if (keys.isEmpty())
        return false;
    // A sequence may hold several key strokes, and one unknown stroke spoils the whole.
    for (int i = 0; i < keys.count(); ++i)
        if (keys[i].key() == Qt::Key_unknown)
            return false;
    return true;
}

// A key of q5.ini's [q5] section, in the text it holds.
std::optional<QString> Q5Value(const q5::base::SettingsFile& ini, const char* key) {
    const auto value = ini.Value("q5", key);
    // nullopt stands for an absent key, which callers treat differently from an empty text.
    return value ? std::optional<QString>(QString::fromStdString(*value)) : std::nullopt;
}

void TakeKey(const q5::base::SettingsFile& ini, const char* name, QString& target, QStringList& problems) {
    const auto value = Q5Value(ini, name);
    if (!value)
        return;
    if (IsKeyText(*value))
        target = *value;
    else
        problems
            << QStringLiteral("%1 must be 6 printable ASCII characters; the built-in value stays").arg(name);
}

void TakeText(const q5::base::SettingsFile& ini, const char* name, QString& target) {
    // There is no check here, so a value that is present but empty replaces the default.
    if (const auto value = Q5Value(ini, name))
        target = *value;
}

void TakePositive(const q5::base::SettingsFile& ini, const char* name, const char* unit, int& target,
                  QStringList& problems) {
    const auto text = Q5Value(ini, name);
    if (!text)
        return;
    bool ok = false;
    // toInt clears ok for text such as "5000ms" and for numbers beyond int, such as 3000000000.
    // "0" and "-5" do parse, and are turned down by the test for a positive value.
    const int value = text->toInt(&ok);
    if (ok && value > 0)
        target = value;
    else
        problems << QStringLiteral("%1 must be a positive number of %2").arg(name, unit);
}
}  // namespace

// Fields not assigned here, such as caFile and the time limits, keep the values that
// ClientSettings itself starts with.
ClientSettings DefaultClientSettings() {
    ClientSettings s;
    s.requestKey = QStringLiteral(Q5_DEFAULT_REQUEST_KEY);
    s.telKey = QStringLiteral(Q5_DEFAULT_TEL_KEY);
    s.makerSiteUrl = QStringLiteral(Q5_DEFAULT_MAKER_SITE_URL);
    s.makerName = QString::fromUtf8(Q5_DEFAULT_MAKER_NAME);
    s.makerTel = QStringLiteral(Q5_DEFAULT_MAKER_TEL);
    return s;
}

ClientSettings LoadClientSettings(const QStringList& layers, QString* warning) {
    ClientSettings s = DefaultClientSettings();
    const q5::base::SettingsFile file = q5::base::SettingsFile::Read(LocalPaths(layers));
    QStringList problems;
    // The reader's own problems come first in the warning, followed by those found below.
    for (const std::string& problem : file.Problems())
        problems << QString::fromStdString(problem);
    TakeKey(file, "RequestKey", s.requestKey, problems);
    TakeKey(file, "TelKey", s.telKey, problems);
    TakeText(file, "MakerSiteUrl", s.makerSiteUrl);
    TakeText(file, "MakerName", s.makerName);
    TakeText(file, "MakerTel", s.makerTel);
    TakeText(file, "CaFile", s.caFile);
    TakePositive(file, "HttpTimeoutMs", "milliseconds", s.httpTimeoutMs, problems);
    TakePositive(file, "LockMinuteSeconds", "seconds", s.lockMinuteSeconds, problems);
    TakePositive(file, "RendererMemoryMB", "MB", s.rendererMemoryMB, problems);
    TakePositive(file, "SwitchAnswerMs", "milliseconds", s.switchAnswerMs, problems);
    for (const std::string& name : file.Keys("shortcuts")) {
        const QString command = QString::fromStdString(name);
        const QString text = QString::fromStdString(file.Value("shortcuts", name).value_or(""));
        const QKeySequence keys = QKeySequence::fromString(text, QKeySequence::PortableText);
        // An empty text is accepted and stored as an empty sequence, so the command has an entry
        // without keys. A text that cannot be read gets no entry at all, which is how the two
        // cases stay apart.
        if (text.isEmpty() || IsKeySequence(keys))
            s.shortcuts.insert(command, keys);
        else
            problems << QStringLiteral("[shortcuts] %1=%2 is not a key sequence; its default key stays")
                            .arg(command, text);
    }
    // The text is overwritten on every load, so it ends up empty when there were no problems.
    if (warning)
        *warning = problems.join(QLatin1Char('\n'));
    return s;
}

ClientSettings& settings() {
    // Created with the defaults on the first call and then shared by reference. LoadClientSettings
    // does not write to it: loaded values show up here only once a caller assigns them.
    static ClientSettings current = DefaultClientSettings();
    return current;
}

}  // namespace q5
