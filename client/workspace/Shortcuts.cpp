#include "client/workspace/Shortcuts.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>

#include "client/workspace/CallControlsWindow.h"
#include "client/workspace/WorkspaceWidgets.h"

namespace q5::workspace {

namespace {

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

QKeySequence ShortcutFor(const ShortcutRow& row, const QMap<QString, QKeySequence>& overrides) {
    // q5.ini's names go without case, as every key of the file does.
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it) {
        if (it.key().compare(QLatin1String(row.command), Qt::CaseInsensitive) == 0)
            return *it;
    }
    return QKeySequence(QString::fromLatin1(row.defaultKey));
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

Shortcuts::Shortcuts(CallControlsWindow& window, QMenu* menu, const KeyedControls& controls,
                     const QMap<QString, QKeySequence>& overrides)
    : QObject(menu), window_(window) {
    for (const QString& entry : UnknownShortcutEntries(overrides)) {
        qWarning("q5.ini: %s", qPrintable(entry));
    }
    const QMap<QString, QAbstractButton*> buttons{
        {QStringLiteral("Dial"), controls.dial},           {QStringLiteral("HangUp"), controls.hangUp},
        {QStringLiteral("Hold"), controls.hold},           {QStringLiteral("Transfer"), controls.transfer},
        {QStringLiteral("NoDisturb"), controls.noDisturb},
    };
    QAction* firstHoldItem = controls.holdItem;
    for (const ShortcutRow& row : kRows) {
        const QString command = QString::fromLatin1(row.command);
        const QKeySequence keys = ShortcutFor(row, overrides);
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
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, keypad, key] {
            if (keypad->isVisible()) {
                PressUnlessLocked(window_, key);
            }
        });
        key->setToolTip(key->text());
    }
}

void Shortcuts::Bind(QAction* action, QAbstractButton* button, const QKeySequence& keys) {
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    window_.TakeKey(action);
    if (!button || keys.isEmpty()) {
        return;
    }
    const QString text = QStringLiteral("快捷键 ") + KeyText(keys);
    button->setToolTip(text);
    button->setAccessibleDescription(text);
}

}  // namespace q5::workspace
