// Keys of the call controls on the real main window: each key presses its button, so the same
// request goes out as for a click; q5.ini replaces the keys; no key acts behind the lock screen.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>

#include "LogCapture.h"
#include "WorkspaceFixture.h"
#include "client/platform/PictureButton.h"
#include "client/session/ClientSettings.h"
#include "client/session/SubMain.h"
#include "client/session/frmChkPasswd.h"
#include "client/workspace/HoldControls.h"
#include "client/workspace/Shortcuts.h"
#include "client/workspace/WorkspaceWidgets.h"
#include "client/workspace/frmMain.h"

using namespace q5::test;

class ShortcutsTest : public WorkspaceTest {
  protected:
    void TearDown() override {
        WorkspaceTest::TearDown();
        q5::settings().shortcuts.clear();
    }
    void Open() {
        ASSERT_NO_FATAL_FAILURE(SignIn());
        Timer().stop();
        main().setTransferWaitMs(20);
        main().activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return main().isActiveWindow(); }));
    }
    void Key(const QKeySequence& keys) {
        ASSERT_FALSE(keys.isEmpty());
        QTest::keyClick(&main(), keys[0].key(), keys[0].keyboardModifiers());
    }
    void Talk() {
        ASSERT_TRUE(cti->OfferCall(M.toStdString(), "").ok);
        ASSERT_TRUE(cti->AnswerCall().ok);
        ASSERT_TRUE(WaitUntil([&] { return main().phone().callSeconds() == 1; }));
    }
};

// Each key sends what its button sends, and the buttons and menus show the key.
TEST_F(ShortcutsTest, EachKeyPressesItsButton) {
    ASSERT_NO_FATAL_FAILURE(Open());
    frmMain& m = main();
    struct Case {
        const char* key;
        q5::PictureButton* button;
        std::function<void()> before;
        const char* request;
        std::function<void()> after;
    };
    const Case cases[] = {
        {"F2", &Button("Picture3"), [&] { TypeNumber("8003"); }, "CLT_MT_DIAL",
         [&] { EXPECT_EQ(CtiRequests("CLT_MT_DIAL").back().Text("phone"), "8003"); }},
        {"F3", &Button("Picture6"), [] {}, "CLT_MT_ONHOOK", [&] { EXPECT_FALSE(m.phone().isLineBusy()); }},
        {"F4", &Button("HoldButton"), [&] { Talk(); }, "CLT_MT_CALLHOLD",
         [&] {
             ASSERT_TRUE(WaitUntil([&] { return StatusLine().text().contains(QStringLiteral("保持中")); }));
         }},
        // The customer held by F4 comes back first: a blind transfer waits while the customer is held.
        {"F6", &Button("Picture4"),
         [&] {
             Button("HoldButton").click();
             ASSERT_TRUE(WaitUntil([&] { return StatusLine().text().contains(QStringLiteral("通话中")); }));
             TypeNumber("8002");
         },
         "CLT_MT_ONHOOK",
         [&] {
             EXPECT_EQ(CtiRequests("CLT_MT_DIAL").back().Text("phone"), "8002");
             ASSERT_TRUE(WaitUntil([&] { return StatusLine().text() == QStringLiteral("空闲中"); }));
         }},
        {"F7", &Button("Picture5"), [] {}, "CLT_MT_SETNODISTURB",
         [&] {
             EXPECT_EQ(CtiRequests("CLT_MT_SETNODISTURB").back().Number("setFlag"), 1);
             EXPECT_EQ(boxes.shown().back().text, QStringLiteral("注意：当前免打扰模式，电话无法呼入"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QKeySequence keys(QString::fromLatin1(c.key));
        EXPECT_EQ(c.button->toolTip(), QStringLiteral("快捷键 ") + QString::fromLatin1(c.key));
        EXPECT_EQ(c.button->accessibleDescription(), c.button->toolTip());
        ASSERT_NO_FATAL_FAILURE(c.before());
        const size_t before = cti->CountRequests(c.request);
        ASSERT_NO_FATAL_FAILURE(Key(keys));
        ASSERT_TRUE(WaitCti(c.request, before + 1));
        EXPECT_EQ(CtiRequests(c.request).back().Number("lineID"), m.phone().lineId());
        ASSERT_NO_FATAL_FAILURE(c.after());
    }
    // The call menu lists the commands with their keys.
    QStringList menu;
    for (QAction* a : Part<QMenu>("mnuCall").actions()) {
        menu << a->text() + QLatin1Char('\t') + a->shortcut().toString();
    }
    EXPECT_EQ(menu, (QStringList{"拨号\tF2", "挂机\tF3", "转移\tF6", "示忙/示闲\tF7", "立即锁屏\tF8",
                                 "保持\tF4", "咨询\t"}));
}

// While the keypad is open its digits press its keys; a closed keypad takes no digits.
TEST_F(ShortcutsTest, KeypadDigitsWhileTheKeypadIsOpen) {
    ASSERT_NO_FATAL_FAILURE(Open());
    frmMain& m = main();
    Button("Picture3").setFocus();  // not the number box, which takes digits as text itself
    QTest::keyClick(&m, Qt::Key_5);
    EXPECT_TRUE(NumberBox().text().isEmpty());
    Button("Picture2_1").click();
    ASSERT_TRUE(Keypad().isVisible());
    for (Qt::Key k : {Qt::Key_8, Qt::Key_0, Qt::Key_0, Qt::Key_3}) {
        QTest::keyClick(&m, k);
    }
    EXPECT_EQ(NumberBox().text(), QStringLiteral("8003"));  // the keys' own appending, not typing
    QTest::keyClick(&m, Qt::Key_F2);
    ASSERT_TRUE(WaitCti("CLT_MT_DIAL"));
    EXPECT_FALSE(Keypad().isVisible());
}

// Keys set in q5.ini replace the defaults (an empty one takes the key away); a text that is no key
// sequence is reported and the default stays.
TEST_F(ShortcutsTest, KeysFromQ5Ini) {
    QFile ini(File("q5.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[shortcuts]\r\nDial=Shift+F9\r\nHangUp=\r\nTransfer=Hyper+Nothing\r\n");
    ini.close();
    QString warning;
    q5::settings().shortcuts = q5::LoadClientSettings(File("q5.ini"), &warning).shortcuts;
    EXPECT_TRUE(warning.contains(QStringLiteral("[shortcuts] Transfer"))) << warning.toStdString();
    ASSERT_NO_FATAL_FAILURE(Open());
    frmMain& m = main();
    EXPECT_EQ(Part<QAction>("DialAction").shortcut(), QKeySequence(QStringLiteral("Shift+F9")));
    EXPECT_TRUE(Part<QAction>("HangUpAction").shortcut().isEmpty());
    EXPECT_TRUE(Button("Picture6").toolTip().isEmpty());
    EXPECT_EQ(Part<QAction>("TransferAction").shortcut(), QKeySequence(Qt::Key_F6));
    TypeNumber("8003");
    QTest::keyClick(&m, Qt::Key_F2);  // the default key no longer dials
    QTest::keyClick(&m, Qt::Key_F9, Qt::ShiftModifier);
    ASSERT_TRUE(WaitCti("CLT_MT_DIAL"));
    EXPECT_EQ(cti->CountRequests("CLT_MT_DIAL"), 1u);
    EXPECT_EQ(Button("Picture3").toolTip(),
              QStringLiteral("快捷键 ") +
                  QKeySequence(QStringLiteral("Shift+F9")).toString(QKeySequence::NativeText));
}

// An entry that asks for a key already taken (another command's default, a digit of the keypad, a
// menu's Alt key) is refused at start: its command keeps its default, the log and one box say which,
// and every key the menu shows does what it says.
TEST_F(ShortcutsTest, ClashingEntriesAreRefusedAndSaidOnce) {
    QFile ini(File("q5.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[shortcuts]\r\nDial=F3\r\nHold=5\r\nNoDisturb=Alt+C\r\n");
    ini.close();
    q5::settings().shortcuts = q5::LoadClientSettings(File("q5.ini"), nullptr).shortcuts;
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(Open());
    frmMain& m = main();
    EXPECT_EQ(log.Lines().filter(QStringLiteral("is refused")).size(), 3)
        << log.Lines().join('\n').toStdString();
    EXPECT_TRUE(log.LineContaining(QStringLiteral("[shortcuts] Dial=F3 is refused")).startsWith("q5.ini: "));
    const auto told = std::count_if(boxes.shown().begin(), boxes.shown().end(),
                                    [](const auto& b) { return b.title == QStringLiteral("快捷键"); });
    ASSERT_EQ(told, 1);
    EXPECT_EQ(boxes.shown().front().text,
              QStringLiteral(
                  "q5.ini [shortcuts] Dial=F3 未生效：F3 已由“挂机”使用，“拨号”仍用 F2\r\n"
                  "q5.ini [shortcuts] Hold=5 未生效：5 已由“拨号键盘”使用，“保持/恢复”仍用 F4\r\n"
                  "q5.ini [shortcuts] NoDisturb=Alt+C 未生效：Alt+C 已由“通话菜单”使用，“示忙/示闲”仍用 F7"));
    // No key twice in the menu, and each one shown works.
    QStringList shown;
    for (QAction* a : Part<QMenu>("mnuCall").actions()) {
        if (!a->shortcut().isEmpty()) {
            EXPECT_FALSE(shown.contains(a->shortcut().toString())) << a->shortcut().toString().toStdString();
            shown << a->shortcut().toString();
        }
    }
    EXPECT_EQ(Button("Picture3").toolTip(), QStringLiteral("快捷键 F2"));
    EXPECT_EQ(Button("Picture5").toolTip(), QStringLiteral("快捷键 F7"));
    // Alt+C is the 通话 menu's still.
    QTest::keyClick(&m, Qt::Key_C, Qt::AltModifier);
    ASSERT_TRUE(WaitUntil([&] { return Part<QMenu>("mnuCall").isVisible(); }));
    QTest::keyClick(&Part<QMenu>("mnuCall"), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !Part<QMenu>("mnuCall").isVisible(); }));
    m.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return m.isActiveWindow(); }));
    EXPECT_EQ(cti->CountRequests("CLT_MT_SETNODISTURB"), 1u) << "the login's only";
    TypeNumber("8003");
    QTest::keyClick(&m, Qt::Key_F2);
    ASSERT_TRUE(WaitCti("CLT_MT_DIAL"));
    ASSERT_TRUE(WaitUntil([&] { return m.phone().callSeconds() == 1; }));
    // The keypad's 5 is the keypad's; F4 holds.
    Button("Picture2_1").click();
    Button("Picture3").setFocus();  // not the number box, which takes digits as text itself
    NumberBox().clear();
    QTest::keyClick(&m, Qt::Key_5);
    EXPECT_EQ(NumberBox().text(), QStringLiteral("5"));
    EXPECT_EQ(cti->CountRequests("CLT_MT_CALLHOLD"), 0u);
    QTest::keyClick(&m, Qt::Key_F4);
    ASSERT_TRUE(WaitCti("CLT_MT_CALLHOLD"));
    QTest::keyClick(&m, Qt::Key_F3);
    ASSERT_TRUE(WaitCti("CLT_MT_ONHOOK"));
    // The next activation says nothing more.
    m.Form_Activate();
    EXPECT_EQ(std::count_if(boxes.shown().begin(), boxes.shown().end(),
                            [](const auto& b) { return b.title == QStringLiteral("快捷键"); }),
              1);
}

// Each [shortcuts] entry that names no command or holds no key sequence is logged once at start with
// its name and value, and changes nothing; the good entries, in any case, are taken without a word.
TEST_F(ShortcutsTest, UnknownAndUnparsableEntriesAreLoggedOnceEach) {
    struct Entry {
        const char* line;
        const char* logged;  // nullptr: a good entry
    };
    const Entry entries[] = {
        {"Dial=Shift+F9", nullptr},
        {"HangUp=", nullptr},
        {"Lock=Ctrl+Alt+L", nullptr},
        {"Dail=F9", "[shortcuts] Dail=F9 names no command (Dial, HangUp, Hold, Transfer, NoDisturb, Lock)"},
        {"hold=F10", nullptr},  // q5.ini's names go without case
        {"Mute=", "[shortcuts] Mute= names no command"},
        {"Transfer=Hyper+Nothing", "[shortcuts] Transfer=Hyper+Nothing is not a key sequence"},
        {"Typo=NoSuchKey", "[shortcuts] Typo=NoSuchKey is not a key sequence"},
    };
    QByteArray text = "[q5]\nMakerSiteUrl=" + q5::settings().makerSiteUrl.toUtf8() + "\n[shortcuts]\n";
    for (const Entry& e : entries) {
        text += QByteArray(e.line) + "\n";
    }
    QFile ini(File("q5.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(text);
    ini.close();

    LogCapture log;
    q5::ReadStartupFiles();
    OpenMainOnly();
    const QStringList lines = log.Lines().filter(QStringLiteral("[shortcuts]"));
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.line);
        const QString name = QStringLiteral("[shortcuts] ") + QString::fromLatin1(e.line);
        const auto about = [&](const QString& part) {
            return std::count_if(lines.begin(), lines.end(),
                                 [&](const QString& l) { return l.contains(part); });
        };
        if (e.logged) {
            EXPECT_EQ(about(QString::fromLatin1(e.logged)), 1) << lines.join('\n').toStdString();
            EXPECT_TRUE(
                log.LineContaining(QString::fromLatin1(e.logged)).startsWith(QStringLiteral("q5.ini: ")));
        } else {
            EXPECT_EQ(about(name + QLatin1Char(' ')), 0) << lines.join('\n').toStdString();
        }
    }
    EXPECT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(Part<QAction>("DialAction").shortcut(), QKeySequence(QStringLiteral("Shift+F9")));
    EXPECT_TRUE(Part<QAction>("HangUpAction").shortcut().isEmpty());
    EXPECT_EQ(Part<QAction>("LockAction").shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+L")));
    EXPECT_EQ(Part<QAction>("HoldAction").shortcut(), QKeySequence(Qt::Key_F10));
    EXPECT_EQ(Part<QAction>("TransferAction").shortcut(), QKeySequence(Qt::Key_F6));
}

// F8 locks at once; behind the lock screen no key acts.
TEST_F(ShortcutsTest, NoKeyActsBehindTheLockScreen) {
    ASSERT_NO_FATAL_FAILURE(Open());
    frmMain& m = main();
    TypeNumber("8003");
    int locks = 0;
    QTimer unlocker;
    QObject::connect(&unlocker, &QTimer::timeout, [&] {
        auto* lockScreen = qobject_cast<frmChkPasswd*>(QApplication::activeModalWidget());
        if (!lockScreen || !lockScreen->isVisible() || !m.isLockShown) {
            return;
        }
        ++locks;
        // Every key of the call controls, sent to the main window behind the lock screen.
        for (const auto& row : q5::workspace::ShortcutRows()) {
            QTest::keyClick(&m, QKeySequence(QString::fromLatin1(row.defaultKey))[0].key());
        }
        for (QAction* a : Part<QMenu>("mnuCall").actions()) {
            a->trigger();
        }
        lockScreen->Text1->setText(QStringLiteral("Secret123"));
        lockScreen->Command1->click();
    });
    unlocker.start(20);
    QTest::keyClick(&m, Qt::Key_F8);  // returns once the lock screen is closed again
    EXPECT_EQ(locks, 1);
    EXPECT_FALSE(m.isLockShown);
    m.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return m.isActiveWindow(); }));
    // Only now does a key act; the switch sees its requests in order, so nothing came before.
    QTest::keyClick(&m, Qt::Key_F3);
    ASSERT_TRUE(WaitCti("CLT_MT_ONHOOK"));
    EXPECT_EQ(cti->CountRequests("CLT_MT_ONHOOK"), 1u);
    EXPECT_EQ(cti->CountRequests("CLT_MT_DIAL"), 0u);
    EXPECT_EQ(cti->CountRequests("CLT_MT_SETNODISTURB"), 1u);  // the login's own
}

// An assistive tool presses buttons and menu items through the accessibility interface, without the
// mouse or the keyboard that the lock screen's modality holds back: behind the lock screen it
// presses nothing either, and no window opens over the lock screen.
TEST_F(ShortcutsTest, NothingIsPressedBehindTheLockScreenThroughTheAccessibilityInterface) {
    ASSERT_NO_FATAL_FAILURE(Open());
    frmMain& m = main();
    TypeNumber("8003");
    crm->ClearRequests();
    QStringList reached;
    QStringList opened;  // windows that showed over the lock screen, closed again at once
    bool walked = false;
    const auto pressAll = [&](const auto& self, QAccessibleInterface* node) -> void {
        if (!node || node->role() == QAccessible::PageTab) {
            return;  // a tab is chosen, not pressed; it opens nothing
        }
        reached << node->text(QAccessible::Name);
        if (QAccessibleActionInterface* actions = node->actionInterface()) {
            actions->doAction(QAccessibleActionInterface::pressAction());
        }
        for (int i = 0; i < node->childCount(); ++i) {
            self(self, node->child(i));
        }
    };
    // A window over the lock screen is noted and closed (a timer does not fire within its own call).
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && !qobject_cast<frmChkPasswd*>(modal)) {
            opened << modal->windowTitle();
            modal->close();
        }
    });
    closer.start(20);
    QTimer unlocker;
    QObject::connect(&unlocker, &QTimer::timeout, [&] {
        auto* lockScreen = qobject_cast<frmChkPasswd*>(QApplication::activeModalWidget());
        if (!lockScreen || walked) {
            return;
        }
        walked = true;
        pressAll(pressAll, QAccessible::queryAccessibleInterface(&m));
        QTest::qWait(300);  // a pressed button clicks after a moment
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w != lockScreen && w != &m) {
                opened << w->windowTitle();
            }
        }
        lockScreen->Text1->setText(QStringLiteral("Secret123"));
        lockScreen->Command1->click();
    });
    unlocker.start(20);
    QTest::keyClick(&m, Qt::Key_F8);
    ASSERT_TRUE(walked);
    // The walk reached the bar's buttons and the menus' items.
    for (const char* name : {"拨号", "挂机", "示忙", "主页", "最近通话", "系统主页", "退出"}) {
        EXPECT_TRUE(reached.contains(QString::fromUtf8(name))) << name;
    }
    EXPECT_EQ(opened, QStringList());
    EXPECT_EQ(boxes.shown().size(), 0u);
    EXPECT_TRUE(m.isVisible());
    EXPECT_EQ(cti->CountRequests("CLT_MT_DIAL"), 0u);
    EXPECT_EQ(cti->CountRequests("CLT_MT_ONHOOK"), 0u);
    EXPECT_EQ(cti->CountRequests("CLT_MT_SETNODISTURB"), 1u);  // the login's own
    for (const auto& r : crm->Requests()) {
        if (r.path != "/favicon.ico") {  // the web view's own, fetched when it likes
            ADD_FAILURE() << "the CRM was asked for " << r.path;
        }
    }
    // Unlocked, the bar's buttons answer to an assistive tool again.
    QAccessible::queryAccessibleInterface(&Button("Picture3"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(WaitCti("CLT_MT_DIAL"));
}

// A page's own dialog (an alert with a customer's number, a question) waits while the lock screen is
// up, where it would show over the lock and take the keyboard from it, and shows once it opens.
TEST_F(ShortcutsTest, APagesDialogWaitsUntilTheLockScreenOpens) {
    ASSERT_NO_FATAL_FAILURE(Open());
    frmMain& m = main();
    struct Seen {
        bool locked;
        QString box;
    };
    std::vector<Seen> seen;
    // Takes down every window but the lock screen, noting whether it came while the lock was up.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box) {
            seen.push_back({m.isLockShown, box->text()});
            box->close();
        }
    });
    closer.start(20);
    int ticks = 0;
    QTimer lockedDesk;  // the page asks while locked; half a second later the agent unlocks
    QObject::connect(&lockedDesk, &QTimer::timeout, [&] {
        auto* lockScreen = qobject_cast<frmChkPasswd*>(QApplication::activeModalWidget());
        if (!lockScreen && ticks == 0) {
            return;
        }
        if (ticks++ == 0) {
            Browser().homeView()->page()->runJavaScript(QStringLiteral(
                "setTimeout(function(){ alert('来电 13912345678'); confirm('再拨一次？'); }, 0)"));
        } else if (ticks == 25 && lockScreen) {
            lockScreen->Text1->setText(QStringLiteral("Secret123"));
            lockScreen->Command1->click();
        }
    });
    lockedDesk.start(20);
    QTest::keyClick(&m, Qt::Key_F8);  // returns once the lock screen has closed
    ASSERT_TRUE(WaitUntil([&] { return seen.size() == 2; })) << seen.size();
    EXPECT_FALSE(seen[0].locked);
    EXPECT_EQ(seen[0].box, QStringLiteral("来电 13912345678"));
    EXPECT_FALSE(seen[1].locked);
    EXPECT_EQ(seen[1].box, QStringLiteral("再拨一次？"));
}

// Nobody is at a locked desk: a page's own script that dials or listens in while the lock screen is
// up has nothing sent and no box over the lock, and the refusal is logged. Open, the same page dials.
TEST_F(ShortcutsTest, APagesScriptNeitherDialsNorListensInWhileTheDeskIsLocked) {
    ASSERT_NO_FATAL_FAILURE(Open());
    frmMain& m = main();
    LogCapture log;
    const auto listenIns = [&] {
        const auto seen = cti->Requests();
        return std::count_if(seen.begin(), seen.end(), [](const auto& r) {
            return r.request.name.find("LISTEN") != std::string::npos;
        });
    };
    RunInHome(QStringLiteral("location.href='dial-later.php?ms=600'"));
    ASSERT_TRUE(WaitCrm("/system/dial-later.php"));
    bool askedWhileLocked = false;
    int ticksAfterAsking = 0;
    QTimer lockedDesk;  // once the page has asked for both, and a little later, the agent unlocks
    QObject::connect(&lockedDesk, &QTimer::timeout, [&] {
        auto* lockScreen = qobject_cast<frmChkPasswd*>(QApplication::activeModalWidget());
        if (!lockScreen || crm->RequestsTo("/system/chanspy.php").empty()) {
            return;
        }
        askedWhileLocked = askedWhileLocked || m.isLockShown;
        if (++ticksAfterAsking == 10) {
            lockScreen->Text1->setText(QStringLiteral("Secret123"));
            lockScreen->Command1->click();
        }
    });
    lockedDesk.start(20);
    QTest::keyClick(&m, Qt::Key_F8);  // returns once the lock screen has closed
    lockedDesk.stop();
    ASSERT_TRUE(askedWhileLocked);
    EXPECT_EQ(CrmRequests("/system/calling.php").size(), 1u);
    EXPECT_TRUE(log.Contains(QStringLiteral("a page's request to dial is refused")))
        << log.Lines().join('\n').toStdString();
    EXPECT_TRUE(log.Contains(QStringLiteral("a page's request to listen in is refused")));
    EXPECT_FALSE(log.LineContaining(QStringLiteral("is refused")).contains(Scrambled(M)));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(Part<QLineEdit>("txtTel2").text().isEmpty());
    // The link is in order: the agent's own dial is the first that reaches the CTI server.
    m.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return m.isActiveWindow(); }));
    TypeNumber(QStringLiteral("8003"));
    ASSERT_NO_FATAL_FAILURE(Key(QKeySequence(Qt::Key_F2)));
    ASSERT_TRUE(WaitCti("CLT_MT_DIAL"));
    const auto dials = CtiRequests("CLT_MT_DIAL");
    ASSERT_EQ(dials.size(), 1u);
    EXPECT_EQ(dials.front().Text("phone"), "8003");
    EXPECT_EQ(listenIns(), 0);

    m.HangUpButton();
    clock.Advance(6);  // past the spacing between two dials
    RunInHome(QStringLiteral("location.reload()"));
    ASSERT_TRUE(WaitCti("CLT_MT_DIAL", 2));
    EXPECT_EQ(CtiRequests("CLT_MT_DIAL").back().Text("phone"), "9" + M.toStdString());
    ASSERT_TRUE(WaitUntil([&] { return listenIns() == 1; }));
}
