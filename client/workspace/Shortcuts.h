#pragma once
// Keys for the call controls of the main window. Each key presses its button (or runs its menu
// command), so a key obeys the same rules as a click; no key acts while the lock screen is up.
// Defaults are function keys the browser leaves alone (F5 reload, F11, F12 and the Ctrl keys stay
// with the pages); q5.ini's [shortcuts] section replaces them.

#include <QKeySequence>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>

class QAbstractButton;
class QAction;
class QMenu;
class frmMain;

namespace q5::workspace {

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

// A press that a key or a menu item makes: nothing while the lock screen is up.
void PressUnlessLocked(const frmMain& window, QAbstractButton* button);

class Shortcuts : public QObject {
    Q_OBJECT
  public:
    // Adds the commands to menu (the hold item already there gets its key) and gives the keypad's
    // keys their digits. Logs the overrides that name no command (the window is built once, at start).
    Shortcuts(frmMain& window, QMenu* menu, const QMap<QString, QKeySequence>& overrides);

    // The menu item of a command of ShortcutRows(), by command name.
    QAction* action(const QString& command) const { return actions_.value(command); }

  private:
    void Bind(QAction* action, QAbstractButton* button, const QKeySequence& keys);

    frmMain& window_;
    QMap<QString, QAction*> actions_;
};

}  // namespace q5::workspace
