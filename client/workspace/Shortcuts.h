#pragma once
// Keys for the call controls of the main window. Each key presses its button (or runs its menu
// command), so a key obeys the same rules as a click; no key acts while the lock screen is up.
// Defaults are function keys the browser leaves alone (F5 reload, F11, F12 and the Ctrl keys stay
// with the pages); q5.ini's [shortcuts] section replaces them.

#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>

class QAbstractButton;
class QAction;
class QMenu;
class QMenuBar;

namespace q5 {
class DialKeypad;
}

namespace q5::workspace {

class CallControlsWindow;

struct ShortcutRow {
    const char* command;  // key name in [shortcuts]
    const char* menuText;
    const char* defaultKey;
};
// The call controls with keys, in menu order: Dial, HangUp, Hold, Transfer, NoDisturb, Lock.
std::span<const ShortcutRow> ShortcutRows();

// The key of a command: the override when one is set (an empty override means none), else the default.
QKeySequence ShortcutFor(const ShortcutRow& row, const QMap<QString, QKeySequence>& overrides);

// The overrides that name no command of ShortcutRows(), one line each with the name and the key,
// for the log: a misspelt name would otherwise leave its default key in force without a word.
QStringList UnknownShortcutEntries(const QMap<QString, QKeySequence>& overrides);

// What the keys press: the buttons of the commands of ShortcutRows() (their tooltips and accessible
// descriptions then say the key), the hold item already in the menu, and the keypad.
struct KeyedControls {
    QAbstractButton* dial = nullptr;
    QAbstractButton* hangUp = nullptr;
    QAbstractButton* hold = nullptr;
    QAbstractButton* transfer = nullptr;
    QAbstractButton* noDisturb = nullptr;
    QAction* holdItem = nullptr;  // takes the Hold key; its text follows the hold button's face
    q5::DialKeypad* keypad = nullptr;
    QKeySequence answerKey;             // 接听's own key on a softphone's bar; none elsewhere
    const QMenuBar* menuBar = nullptr;  // its menus open with their Alt keys (文件(&F) ...)
};

// A key that is not the commands' to give: the keypad's digits, the answer button's key, the Alt
// keys of the menus.
struct ReservedKey {
    QKeySequence keys;
    QString owner;  // as the agent knows it: "拨号键盘", "接听", "通话菜单"
};
// The Alt key of each menu of the bar, its owner the menu's name.
QList<ReservedKey> MenuKeys(const QMenuBar& menuBar);
// A [shortcuts] entry that asked for a key already taken.
struct RefusedShortcut {
    QString command;     // ShortcutRow::command
    QKeySequence asked;  // the entry's key
    QString takenBy;     // the owner of that key: a command's menu text or a reserved key's owner
    QKeySequence keeps;  // the command's key now: its default when that was free, else none
};
struct ShortcutPlan {
    QMap<QString, QKeySequence> keys;  // by command name; an empty sequence: no key
    QList<RefusedShortcut> refused;
};
// Gives every command one key that nothing else has: the reserved keys and the defaults in force
// come first, then the entries of [shortcuts] in menu order; an entry whose key is taken (or would
// make another key its prefix) loses.
ShortcutPlan PlanShortcuts(const QMap<QString, QKeySequence>& overrides,
                           std::span<const ReservedKey> reserved);
// The log's line and the agent's line about a refused entry.
QString RefusalLogLine(const RefusedShortcut& refused);
QString RefusalNotice(const RefusedShortcut& refused);

class Shortcuts : public QObject {
    Q_OBJECT
  public:
    // Adds the commands to menu (the hold item already there gets its key) and gives the keypad's
    // keys their digits. Logs the overrides that name no command and those refused for a key
    // that is taken (the window is built once, at start).
    Shortcuts(CallControlsWindow& window, QMenu* menu, const KeyedControls& controls,
              const QMap<QString, QKeySequence>& overrides);

    // The menu item of a command of ShortcutRows(), by command name.
    QAction* action(const QString& command) const { return actions_.value(command); }
    const QList<RefusedShortcut>& refused() const { return refused_; }
    // Tells the agent once, in one box with a line each, which entries were refused.
    void TellRefusedOnce();

  private:
    void Bind(QAction* action, QAbstractButton* button, const QKeySequence& keys);
    void KeypadDigits(q5::DialKeypad* keypad);

    CallControlsWindow& window_;
    QMap<QString, QAction*> actions_;
    QList<RefusedShortcut> refused_;
    bool told_ = false;
};

}  // namespace q5::workspace
