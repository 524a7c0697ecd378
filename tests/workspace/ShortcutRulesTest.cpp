// The keys of the call controls as q5.ini's [shortcuts] and the window's own keys leave them: every
// key belongs to one command, an entry that asks for a taken key loses and says so.

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QMap>

#include "client/workspace/Shortcuts.h"

using namespace q5::workspace;

namespace {

// Turns plain ASCII key text into a sequence. An empty text gives an empty QKeySequence, which is
// how the cases below write "no key".
QKeySequence K(const char* text) {
    return QKeySequence(QString::fromLatin1(text));
}

// Runs each case through PlanShortcuts against the same window keys, then compares the six
// resulting keys and the refusals in order. A clash is more than equality: Ctrl+K is refused while
// Dial holds "Ctrl+K, Ctrl+D", because the shorter key begins the longer one.
TEST(ShortcutRules, ATakenKeyIsRefusedAndTheLaterEntryLoses) {
    const QList<ReservedKey> window{{K("5"), QStringLiteral("拨号键盘")}, {K("F1"), QStringLiteral("接听")}};
    struct Case {
        const char* why;
        // A QMap sorts by name, so the order entries are written in a case is lost; "later" means
        // later in the menu. A command without an entry has its default, while an entry with an
        // empty sequence leaves it without a key.
        QMap<QString, QKeySequence> entries;
        // Dial, HangUp, Hold, Transfer, NoDisturb, Lock ("" = no key)
        std::array<const char*, 6> keys;
        QList<RefusedShortcut> refused;
    };
    // A command with an entry of its own does not hold its default against others, which is why
    // the swap works. With Dial=F3 and Transfer=F2, HangUp has no entry and holds F3, so Dial
    // falls back to F2; Transfer then finds F2 taken and keeps F6.
    const Case cases[] = {
        {"the defaults", {}, {"F2", "F3", "F4", "F6", "F7", "F8"}, {}},
        {"another command's default",
         {{"Dial", K("F3")}},
         {"F2", "F3", "F4", "F6", "F7", "F8"},
         {{"Dial", K("F3"), QStringLiteral("挂机"), K("F2")}}},
        {"a digit of the keypad",
         {{"Hold", K("5")}},
         {"F2", "F3", "F4", "F6", "F7", "F8"},
         {{"Hold", K("5"), QStringLiteral("拨号键盘"), K("F4")}}},
        {"the answer button's key",
         {{"Lock", K("F1")}},
         {"F2", "F3", "F4", "F6", "F7", "F8"},
         {{"Lock", K("F1"), QStringLiteral("接听"), K("F8")}}},
        {"two commands swap their keys",
         {{"Dial", K("F3")}, {"HangUp", K("F2")}},
         {"F3", "F2", "F4", "F6", "F7", "F8"},
         {}},
        {"two entries of one key: the later in the menu loses",
         {{"Dial", K("F9")}, {"hangup", K("F9")}},
         {"F9", "F3", "F4", "F6", "F7", "F8"},
         {{"HangUp", K("F9"), QStringLiteral("拨号"), K("F3")}}},
        {"a refused entry's default taken by a later entry",
         {{"Dial", K("F3")}, {"Transfer", K("F2")}},
         {"F2", "F3", "F4", "F6", "F7", "F8"},
         {{"Dial", K("F3"), QStringLiteral("挂机"), K("F2")},
          {"Transfer", K("F2"), QStringLiteral("拨号"), K("F6")}}},
        {"a refused entry whose default is taken too",
         {{"Dial", K("F3")}, {"HangUp", K("F3")}},
         {"F3", "", "F4", "F6", "F7", "F8"},
         {{"HangUp", K("F3"), QStringLiteral("拨号"), QKeySequence()}}},
        {"a key that starts another",
         {{"Dial", K("Ctrl+K, Ctrl+D")}, {"HangUp", K("Ctrl+K")}},
         {"Ctrl+K, Ctrl+D", "F3", "F4", "F6", "F7", "F8"},
         {{"HangUp", K("Ctrl+K"), QStringLiteral("拨号"), K("F3")}}},
        {"a key taken away frees it",
         {{"HangUp", QKeySequence()}, {"Dial", K("F3")}},
         {"F3", "", "F4", "F6", "F7", "F8"},
         {}},
    };
    const char* commands[] = {"Dial", "HangUp", "Hold", "Transfer", "NoDisturb", "Lock"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const ShortcutPlan plan = PlanShortcuts(c.entries, window);
        for (size_t i = 0; i < 6; ++i) {
            // value() returns an empty sequence for an absent command, so an expected "" matches
            // both a missing key and an empty one.
            EXPECT_EQ(plan.keys.value(QString::fromLatin1(commands[i])), K(c.keys[i])) << commands[i];
        }
        // Must be an ASSERT: the loop below indexes both lists by the same i.
        ASSERT_EQ(plan.refused.size(), c.refused.size());
        for (qsizetype i = 0; i < c.refused.size(); ++i) {
            EXPECT_EQ(plan.refused[i].command, c.refused[i].command);
            EXPECT_EQ(plan.refused[i].asked, c.refused[i].asked);
            EXPECT_EQ(plan.refused[i].takenBy, c.refused[i].takenBy);
            EXPECT_EQ(plan.refused[i].keeps, c.refused[i].keeps);
        }
    }
}

TEST(ShortcutRules, ARefusalSaysWhichEntryLostToWhomAndWhatStays) {
    // The two samples take the two endings: a filled last field names the key that stays, an empty
    // one says there is none.
    const RefusedShortcut kept{"Dial", K("F3"), QStringLiteral("挂机"), K("F2")};
    const RefusedShortcut none{"HangUp", K("F3"), QStringLiteral("拨号"), QKeySequence()};
    EXPECT_EQ(RefusalLogLine(kept),
              QStringLiteral("[shortcuts] Dial=F3 is refused: the key is 挂机's already; Dial keeps F2"));
    EXPECT_EQ(
        RefusalLogLine(none),
        QStringLiteral("[shortcuts] HangUp=F3 is refused: the key is 拨号's already; HangUp has no key"));
    // Unlike the log line, the notice also shows the command's Chinese label, 拨号 for Dial.
    EXPECT_EQ(RefusalNotice(kept),
              QStringLiteral("q5.ini [shortcuts] Dial=F3 未生效：F3 已由“挂机”使用，“拨号”仍用 F2"));
    EXPECT_EQ(RefusalNotice(none),
              QStringLiteral("q5.ini [shortcuts] HangUp=F3 未生效：F3 已由“拨号”使用，“挂机”没有快捷键"));
}

}  // namespace
