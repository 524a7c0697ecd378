/*
 * Gives the call commands their keys and menu items, and the keypad its digits. The constructor
 * gathers the keys that are already spoken for, lets PlanShortcuts() settle each command's key,
 * then makes or takes over the menu action, binds the key and keeps the action by command name.
 * Refused entries are logged at once and kept for TellRefusedOnce(). The button commands added
 * here and the digits press through PressUnlessLocked().
 */
#include "client/workspace/Shortcuts.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <optional>
#include <utility>

#include "client/platform/MessageBoxes.h"
#include "client/platform/Services.h"
#include "client/workspace/CallControlsWindow.h"
#include "client/workspace/WorkspaceWidgets.h"

namespace q5::workspace {

namespace {

// The order counts: PlanShortcuts() lets an earlier row's entry win over a later one's. A new row
// also needs its button in the constructor's map, since a command without one gets the lock
// action; Hold is the exception.
constexpr ShortcutRow kRows[] = {
    {"Dial", "拨号", "F2"},     {"HangUp", "挂机", "F3"},         {"Hold", "保持/恢复", "F4"},
    {"Transfer", "转移", "F6"}, {"NoDisturb", "示忙/示闲", "F7"}, {"Lock", "立即锁屏", "F8"},
};

QString KeyText(const QKeySequence& keys) {
    return keys.toString(QKeySequence::NativeText);
}

}  // namespace

std::span<const ShortcutRow> ShortcutRows() {
    return kRows;
}

namespace {

std::optional<QKeySequence> OverrideOf(const ShortcutRow& row, const QMap<QString, QKeySequence>& overrides) {
    // q5.ini's names go without case, as every key of the file does.
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it) {
        // Names that differ only in case, such as DIAL and dial, are separate map entries; the
        // first in the map's order wins.
        if (it.key().compare(QLatin1String(row.command), Qt::CaseInsensitive) == 0)
            return *it;
    }
    return std::nullopt;
}

QKeySequence DefaultOf(const ShortcutRow& row) {
    return QKeySequence(QString::fromLatin1(row.defaultKey));
}

// Two keys that Qt cannot tell apart: the same, or one the start of the other.
bool Clash(const QKeySequence& a, const QKeySequence& b) {
    // matches() finds a sequence only at the start of the other, so both orders are asked: Ctrl+K
    // clashes with Ctrl+K, D whichever comes first. An empty sequence means no key and must clash
    // with nothing.
    return !a.isEmpty() && !b.isEmpty() &&
           (a.matches(b) != QKeySequence::NoMatch || b.matches(a) != QKeySequence::NoMatch);
}

// The keys given so far, each with whom it belongs to.
class TakenKeys {
  public:
    void Take(const QKeySequence& keys, const QString& owner) {
        if (!keys.isEmpty())
            taken_.append({keys, owner});
    }
    std::optional<QString> OwnerOf(const QKeySequence& keys) const {
        for (const ReservedKey& t : taken_) {
            if (Clash(t.keys, keys))
                return t.owner;
        }
        return std::nullopt;
    }

  private:
    QList<ReservedKey> taken_;
};

}  // namespace

QKeySequence ShortcutFor(const ShortcutRow& row, const QMap<QString, QKeySequence>& overrides) {
    // An empty override is still an override, so value_or() passes it on and the default does not
    // return. Clashes are not looked at here; PlanShortcuts() does that.
    return OverrideOf(row, overrides).value_or(DefaultOf(row));
}

// Works in three passes: reserved keys, defaults of rows without an entry, then the entries. With
// Dial=F3 and HangUp=F2 both are overridden, so neither default is taken and the swap is granted.
// With only Dial=F3, HangUp holds F3 already, so Dial is refused and keeps F2.
ShortcutPlan PlanShortcuts(const QMap<QString, QKeySequence>& overrides,
                           std::span<const ReservedKey> reserved) {
    ShortcutPlan plan;
    TakenKeys taken;
    for (const ReservedKey& r : reserved) {
        taken.Take(r.keys, r.owner);
    }
    for (const ShortcutRow& row : kRows) {
        if (!OverrideOf(row, overrides)) {
            plan.keys.insert(QString::fromLatin1(row.command), DefaultOf(row));
            taken.Take(DefaultOf(row), QString::fromUtf8(row.menuText));
        }
    }
    for (const ShortcutRow& row : kRows) {
        const std::optional<QKeySequence> asked = OverrideOf(row, overrides);
        if (!asked) {
            continue;
        }
        QKeySequence keys = *asked;
        // The default can be lost as well: with Dial=F3 and HangUp=F3, Dial takes F3 first and
        // HangUp, whose default is F3 too, ends with no key.
        if (const std::optional<QString> owner = taken.OwnerOf(keys)) {
            // As with a text that is no key: the default stays, where nothing has taken it either.
            keys = taken.OwnerOf(DefaultOf(row)) ? QKeySequence() : DefaultOf(row);
            plan.refused.append({QString::fromLatin1(row.command), *asked, *owner, keys});
        }
        plan.keys.insert(QString::fromLatin1(row.command), keys);
        taken.Take(keys, QString::fromUtf8(row.menuText));
    }
    return plan;
}

QString RefusalLogLine(const RefusedShortcut& r) {
    const QString keeps = r.keeps.isEmpty()
                              ? QStringLiteral("has no key")
                              : QStringLiteral("keeps ") + r.keeps.toString(QKeySequence::PortableText);
    // One arg() call fills the places in a single pass, so a percent sign in a key or name is not
    // taken for a place. Dial=F3 against 挂机 reads "Dial=F3 is refused: the key is 挂机's already;
    // Dial keeps F2".
    return QStringLiteral("[shortcuts] %1=%2 is refused: the key is %3's already; %1 %4")
        .arg(r.command, r.asked.toString(QKeySequence::PortableText), r.takenBy, keeps);
}

QString RefusalNotice(const RefusedShortcut& r) {
    QString menuText = r.command;
    for (const ShortcutRow& row : kRows) {
        if (r.command == QLatin1String(row.command))
            menuText = QString::fromUtf8(row.menuText);
    }
    const QString keeps = r.keeps.isEmpty() ? QStringLiteral("“%1”没有快捷键").arg(menuText)
                                            : QStringLiteral("“%1”仍用 %2").arg(menuText, KeyText(r.keeps));
    return QStringLiteral("q5.ini [shortcuts] %1=%2 未生效：%3 已由“%4”使用，%5")
        .arg(r.command, r.asked.toString(QKeySequence::PortableText), KeyText(r.asked), r.takenBy, keeps);
}

QList<ReservedKey> MenuKeys(const QMenuBar& menuBar) {
    QList<ReservedKey> keys;
    for (const QAction* menu : menuBar.actions()) {
        const QKeySequence alt = QKeySequence::mnemonic(menu->text());
        if (!alt.isEmpty()) {
            QString name = menu->text();
            // The bracketed mnemonic goes before any bare ampersand: 文件(&F) becomes 文件 and its
            // owner text 文件菜单. The other way round, (F) would stay in the name.
            name.remove(QRegularExpression(QStringLiteral("\\(&.\\)"))).remove(u'&');
            keys.append({alt, name + QStringLiteral("菜单")});
        }
    }
    return keys;
}

QStringList UnknownShortcutEntries(const QMap<QString, QKeySequence>& overrides) {
    QStringList commands;
    for (const ShortcutRow& row : kRows) {
        commands << QString::fromLatin1(row.command);
    }
    QStringList unknown;
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it) {
        if (!commands.contains(it.key(), Qt::CaseInsensitive)) {
            unknown << QStringLiteral("[shortcuts] %1=%2 names no command (%3); it is ignored")
                           .arg(it.key(), it.value().toString(QKeySequence::PortableText),
                                commands.join(QStringLiteral(", ")));
        }
    }
    return unknown;
}

// controls.keypad and controls.holdItem have to be set, and the keypad must have twelve keys;
// menuBar may be null. The menu is the parent, so this object and its connections go with it.
Shortcuts::Shortcuts(CallControlsWindow& window, QMenu* menu, const KeyedControls& controls,
                     const QMap<QString, QKeySequence>& overrides)
    : QObject(menu), window_(window) {
    for (const QString& entry : UnknownShortcutEntries(overrides)) {
        qWarning("q5.ini: %s", qPrintable(entry));
    }
    // The keypad's keys answer to their digits; the answer button and the menus keep their own keys
    // (a key Qt finds twice does nothing at all).
    QList<ReservedKey> reserved = controls.menuBar ? MenuKeys(*controls.menuBar) : QList<ReservedKey>();
    // The digits are reserved even while the keypad is hidden, since it may be opened later.
    for (int i = 0; i < 12; ++i) {
        reserved.append({QKeySequence(controls.keypad->key(i)->text()), QStringLiteral("拨号键盘")});
    }
    if (!controls.answerKey.isEmpty()) {
        reserved.append({controls.answerKey, QStringLiteral("接听")});
    }
    const ShortcutPlan plan = PlanShortcuts(overrides, reserved);
    refused_ = plan.refused;
    for (const RefusedShortcut& r : refused_) {
        qWarning("q5.ini: %s", qPrintable(RefusalLogLine(r)));
    }
    const QMap<QString, QAbstractButton*> buttons{
        {QStringLiteral("Dial"), controls.dial},           {QStringLiteral("HangUp"), controls.hangUp},
        {QStringLiteral("Hold"), controls.hold},           {QStringLiteral("Transfer"), controls.transfer},
        {QStringLiteral("NoDisturb"), controls.noDisturb},
    };
    QAction* firstHoldItem = controls.holdItem;
    for (const ShortcutRow& row : kRows) {
        const QString command = QString::fromLatin1(row.command);
        const QKeySequence keys = plan.keys.value(command);
        QAction* action = nullptr;
        if (command == QLatin1String("Hold")) {
            action = firstHoldItem;  // its text follows the button's face
        } else {
            action = new QAction(QString::fromUtf8(row.menuText), menu);
            menu->insertAction(firstHoldItem, action);
            if (QAbstractButton* button = buttons.value(command)) {
                connect(action, &QAction::triggered, this,
                        [this, button] { PressUnlessLocked(window_, button); });
            } else {
                // Lock is the row that has no button in the map; it acts on the window itself and
                // does nothing when that is already locked.
                connect(action, &QAction::triggered, this, [this] {
                    if (!window_.isLocked()) {
                        window_.LockNow();
                    }
                });
            }
        }
        action->setObjectName(command + QStringLiteral("Action"));
        Bind(action, buttons.value(command), keys);
        actions_.insert(command, action);
    }
    KeypadDigits(controls.keypad);
}

void Shortcuts::KeypadDigits(DialKeypad* keypad) {
    // While the keypad is open its keys answer to their digits (a hidden keypad takes no keys).
    for (int i = 0; i < 12; ++i) {
        QPushButton* key = keypad->key(i);
        auto* shortcut = new QShortcut(QKeySequence(key->text()), keypad);
        // Window context lets a digit work wherever the focus is in the keypad's window, not just
        // on the keypad.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, keypad, key] {
            if (keypad->isVisible()) {
                PressUnlessLocked(window_, key);
            }
        });
        key->setToolTip(key->text());
    }
}

void Shortcuts::TellRefusedOnce() {
    // The empty test comes first, so told_ is set only when there is something to show. It is set
    // before Show(), so a second call in the meantime adds no box.
    if (refused_.isEmpty() || std::exchange(told_, true)) {
        return;
    }
    QStringList lines;
    for (const RefusedShortcut& r : refused_) {
        lines << RefusalNotice(r);
    }
    services().boxes->Show({lines.join(QStringLiteral("\r\n")), QStringLiteral("快捷键"), MsgIcon::Warning});
}

void Shortcuts::Bind(QAction* action, QAbstractButton* button, const QKeySequence& keys) {
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    window_.TakeKey(action);
    // Without a key the button's tooltip and description stay as they were; Lock has no button to
    // describe.
    if (!button || keys.isEmpty()) {
        return;
    }
    const QString text = QStringLiteral("快捷键 ") + KeyText(keys);
    button->setToolTip(text);
    button->setAccessibleDescription(text);
}

}  // namespace q5::workspace
