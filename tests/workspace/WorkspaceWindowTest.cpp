// The main window's own behaviour: closing, the keypad, layout, hover pictures, menus, the first
// page after a verification login, dialogs that must not reload the page, and a flooding page.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEngineView>

#include "WorkspaceFixture.h"
#include "WorkspacePages.h"
#include "client/platform/PictureButton.h"
#include "client/platform/ProgramFolder.h"
#include "client/platform/Services.h"
#include "client/platform/TelvaneIds.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/session/frmAbout.h"
#include "client/session/frmChkPasswd.h"
#include "client/session/frmLogin.h"
#include "client/session/frmnewPasswd.h"
#include "client/workspace/AnswerControl.h"
#include "client/workspace/HoldControls.h"
#include "client/workspace/RendererWatchdog.h"
#include "client/workspace/TabbedBrowser.h"
#include "client/workspace/WorkspaceRules.h"
#include "client/workspace/WorkspaceWidgets.h"
#include "client/workspace/frmMain.h"
#include "contract/CallState.h"
#include "tests/support/LogCapture.h"

using namespace q5::test;
using Panel = q5::StatusPanels::Panel;

namespace {

// Answers the next modal dialog of type T with act, from inside its exec().
template <class T>
void OnNextModal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (T* d = qobject_cast<T*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

void Hover(QWidget* w, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
    }
}

}  // namespace

TEST_F(WorkspaceTest, BeforeSignInTheWindowClosesWithoutQuestionOrRequests) {
    OpenMainOnly();
    frmMain& m = main();
    EXPECT_EQ(m.windowTitle(), QStringLiteral("Q5电销系统客户端【V7.8.0】【未连接CTI服务器】"));
    EXPECT_EQ(q5::session().gsBaseUrl, QStringLiteral("about:blank"));
    EXPECT_EQ(Button("Picture1_1").currentImageKey(), "go_2");
    EXPECT_EQ(Button("Picture1_2").currentImageKey(), "back_2");
    EXPECT_EQ(Button("Picture3").currentImageKey(), "dail_2");
    EXPECT_FALSE(Button("Picture7").isEnabled());
    EXPECT_EQ(PanelText(Panel::PhoneOrToday), QStringLiteral("【电话不可用】"));
    EXPECT_FALSE(Timer().isActive());
    m.Form_Activate();  // nobody signed in: nothing loads
    EXPECT_FALSE(Timer().isActive());
    m.close();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(crm->Requests().empty());
    EXPECT_EQ(cti->AcceptedCount(), 0);
    ASSERT_TRUE(WaitUntil([] { return frmMain::instance() == nullptr; }));
}

TEST_F(WorkspaceTest, KeypadComposesClearsAndClicks) {
    OpenMainOnly();
    EXPECT_FALSE(Keypad().isVisible());
    Button("Picture2_1").click();
    EXPECT_TRUE(Keypad().isVisible());
    for (int key : {0, 1, 2, 11}) {
        Keypad().key(key)->click();
    }
    EXPECT_EQ(NumberBox().text(), "123#");
    EXPECT_TRUE(sound.played.empty());  // no sound file, no sound
    QDir(dir.path()).mkdir("Bmp");
    QFile beep(File("Bmp/beep.wav"));
    ASSERT_TRUE(beep.open(QIODevice::WriteOnly));
    beep.close();
    Keypad().key(9)->click();
    EXPECT_EQ(NumberBox().text(), "123#*");
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0], QStringLiteral("Bmp/beep.wav"));
    Keypad().clearKey()->click();
    EXPECT_TRUE(NumberBox().text().isEmpty());
    Keypad().closeKey()->click();
    EXPECT_FALSE(Keypad().isVisible());
    EXPECT_FALSE(Keypad().dialKey()->isEnabled());  // until the CTI login
}

// The form's menu items keep their places (an agent's Alt keys and habits); what this workstation
// adds comes after them, behind a separator.
TEST_F(WorkspaceTest, MenusKeepTheFormsItemsFirstAndAddedOnesBehindASeparator) {
    OpenMainOnly();
    const struct {
        const char* menu;
        QStringList formItems;
    } cases[] = {
        {"文件(&F)", {"IE选项", "页面设置", "打印", "打印预览", "锁屏设置", "注销", "退出"}},
        {"窗口(&V)", {"系统主页", "打开网址"}},
        {"帮助(&H)", {"访问官网", "初次使用", "关于"}},
    };
    const QList<QAction*> menus = main().menuBar()->actions();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        const auto found = std::find_if(menus.begin(), menus.end(),
                                        [&](QAction* a) { return a->text() == QString::fromUtf8(c.menu); });
        ASSERT_NE(found, menus.end());
        const QList<QAction*> items = (*found)->menu()->actions();
        QStringList texts;
        for (QAction* a : items)
            texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
        const QStringList form = texts.mid(0, c.formItems.size());
        EXPECT_EQ(form, c.formItems) << texts.join(' ').toStdString();
        const QStringList added = texts.mid(c.formItems.size());
        if (!added.isEmpty()) {
            EXPECT_EQ(added.first(), QStringLiteral("|")) << texts.join(' ').toStdString();
        }
    }
}

TEST_F(WorkspaceTest, QueueButtonAndBadgesFollowTheWindowWidth) {
    OpenMainOnly();
    frmMain& m = main();
    m.showNormal();
    const double dpi = m.logicalDpiX();
    auto twips = [&](int px) { return q5::workspace::PixelsToTwips(px, dpi); };
    m.resize(1400, 700);
    ASSERT_TRUE(WaitUntil([&] { return m.frameGeometry().width() >= 1400; }));
    const int W = twips(m.frameGeometry().width());
    EXPECT_NEAR(twips(Button("Picture7").x()), W - 1170 - 100, 30);
    EXPECT_NEAR(twips(Part<q5::ChampionBadge>("Picture9").x()), W - 1170 - 100 - 1170 - 200, 30);
    EXPECT_NEAR(twips(Part<q5::ChampionBadge>("Picture8").x()), W - 1170 - 100 - 1170 - 200 - 1410 - 100, 30);
    m.resize(600, 500);
    ASSERT_TRUE(WaitUntil([&] { return m.frameGeometry().width() < 1400; }));
    const QWidget* consult = &Button("ConsultButton");
    EXPECT_EQ(Button("Picture7").x(), consult->x() + consult->width());
    // The browser stays above the status bar and the notices inside the browser.
    EXPECT_LE(Browser().geometry().bottom(), m.centralWidget()->height());
}

TEST_F(WorkspaceTest, HoverPicturesFollowTheButtonsState) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    struct Case {
        q5::PictureButton* button;
        const char* hover;
        const char* normal;
    };
    const Case cases[] = {
        {&Button("Picture3"), "dail", "dail_1"},         {&Button("Picture4"), "move", "move_1"},
        {&Button("Picture6"), "hangup", "hangup_1"},     {&Button("Picture5"), "busy", "busy_1"},
        {&Button("Picture7"), "outqueue", "outqueue_1"}, {&Button("Picture1_0"), "home", "home_1"}};
    for (const Case& c : cases) {
        Hover(c.button, true);
        EXPECT_EQ(c.button->currentImageKey(), c.hover);
        Hover(c.button, false);
        EXPECT_EQ(c.button->currentImageKey(), c.normal);
    }
    Button("Picture7").click();  // out of the queue: the button offers to join it
    Hover(&Button("Picture7"), true);
    EXPECT_EQ(Button("Picture7").currentImageKey(), "inqueue");
    Hover(&Button("Picture7"), false);
    EXPECT_EQ(Button("Picture7").currentImageKey(), "inqueue_1");
    // Back availability drives the back button's picture.
    m.TabCommandStateChange(2, false);
    EXPECT_EQ(Button("Picture1_2").currentImageKey(), "back_2");
    m.TabCommandStateChange(2, true);
    EXPECT_EQ(Button("Picture1_2").currentImageKey(), "back_1");
}

TEST_F(WorkspaceTest, MenusOpenTheirPagesInNewTabs) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    const QString faq = QString::fromStdString(crm->BaseUrl()) + "SYSTEM/ADMINUSER/faq2.HTML";
    OnNextModal<QInputDialog>([&](QInputDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("访问网站"));
        EXPECT_EQ(d->labelText(), QStringLiteral("输入您要访问的网址"));
        EXPECT_EQ(d->textValue(), QStringLiteral("http://"));
        d->setTextValue(faq);
        d->accept();
    });
    m.OpenAddressCommand();
    ASSERT_TRUE(WaitCrm("/system/adminuser/faq2.html"));
    OnNextModal<QInputDialog>([](QInputDialog* d) { d->accept(); });  // "http://" as offered
    const int tabs = Browser().count();
    m.OpenAddressCommand();
    EXPECT_EQ(Browser().count(), tabs);

    ClickOn(*StatusBar().panel(Panel::MakerSite));
    EXPECT_EQ(Browser().viewAt(Browser().count() - 1)->url().toString(), q5::settings().makerSiteUrl);
    ClickOn(*StatusBar().panel(Panel::Month));  // other panels do nothing
    EXPECT_EQ(Browser().count(), tabs + 1);
}

TEST_F(WorkspaceTest, ClearingBrowserCookiesSignsBothSidesOut) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    OnNextModal<QDialog>([](QDialog* d) {
        d->findChild<QPushButton*>("ClearCookies")->click();
        d->reject();
    });
    m.ShowBrowserOptions();
    ASSERT_TRUE(WaitWindowRequests());
    crm->ClearRequests();
    m.RefreshFigures();
    ASSERT_TRUE(WaitWindowRequests());
    ASSERT_EQ(CrmRequests("/system/getInitInfo.php").size(), 1u);
    EXPECT_EQ(CrmRequests("/system/getInitInfo.php").front().cookie.find("Q5SESSID="), std::string::npos);
}

TEST_F(WorkspaceTest, VerificationLoginOpensTheVerifyPageAndNoFigures) {
    crm->SetAccountState("agent01", "verify");
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    ASSERT_TRUE(WaitCrm("/system/verify.php"));
    EXPECT_TRUE(m.verifyUrl.isEmpty());
    EXPECT_TRUE(CrmRequests("/system/getInitInfo.php").empty());
    EXPECT_TRUE(CrmRequests("/system/").empty());
}

TEST_F(WorkspaceTest, DialogsOfTheMenusDoNotReloadThePage) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    const size_t homeLoads = CrmRequests("/system/").size();
    clock.Advance(30);
    OnNextModal<frmAbout>([](frmAbout* d) { d->reject(); });
    m.ShowAbout();
    EXPECT_EQ(m.lasttime, clock.Now());
    EXPECT_FALSE(m.isRefresh);
    m.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &m; }, 5000));
    WaitUntil([] { return false; }, 300);  // let a reload, if any, reach the server
    EXPECT_EQ(CrmRequests("/system/").size(), homeLoads);
}

TEST_F(WorkspaceTest, RingingRestoresAMinimizedWindowAndAFloodingPageDoesNotFreezeIt) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    m.showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return m.isMinimized(); }, 5000));
    ASSERT_TRUE(cti->OfferCall(M.toStdString(), "").ok);
    ASSERT_TRUE(WaitUntil([&] { return !m.isMinimized(); }));
    ASSERT_TRUE(cti->EndCall().ok);

    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start(20);
    RunInHome(
        "for (var i = 1; i <= 150; i++) { (function (n) { setTimeout(function () {"
        " document.getElementById('cti').src = 'blank.html?1_' + n; }, n); })(i); }");
    ASSERT_TRUE(WaitUntil([&] {
        return Notice(1).label()->text() == QStringLiteral("您有150条待办事项！点击查看");
    })) << Notice(1).label()->text().toStdString();
    EXPECT_GT(ticks, 5);  // the window kept running its own events meanwhile
}

// A weak password replaced through real message boxes: each box takes the focus, so the last window
// focused before the main window is a box, not one of the program's forms. The workspace must open
// once all the same, without a window manager to activate anything.
TEST_F(WorkspaceTest, ForcedPasswordChangeThroughMessageBoxesStillOpensTheWorkspaceOnce) {
    struct Case {
        const char* name;
        const char* account;
        std::vector<const char*> typed;  // new passwords tried in turn
        bool confirm;                    // answer to the save question
        std::vector<const char*> boxes;  // texts of the boxes shown, in order
    };
    const Case cases[] = {
        {"too simple, then saved",
         "agent03",
         {"abc", "NewSecret9"},
         true,
         {"密码太过简单，请重新输入", "确定保存新密码吗？请务必记住", "密码设置成功"}},
        {"save question cancelled", "agent04", {"NewSecret9"}, false, {"确定保存新密码吗？请务必记住"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        crm->AddAccount({c.account, "abc123", "ok"});
        crm->ClearRequests();
        q5::QtMessageBoxes realBoxes;
        q5::SetServices({&realBoxes, &shell, &clock, &sound, &adapters});
        std::vector<QString> seen;
        size_t next = 0;
        QTimer agent;
        agent.setInterval(10);
        QObject::connect(&agent, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
                if (QApplication::focusWindow() != box->windowHandle()) {
                    return;  // the box has not taken the focus yet
                }
                seen.push_back(box->text());
                const bool cancel = box->text().startsWith(QStringLiteral("确定保存")) && !c.confirm;
                box->button(cancel ? QMessageBox::Cancel : QMessageBox::Ok)->click();
            } else if (auto* d = qobject_cast<frmnewPasswd*>(modal);
                       d && d->isVisible() && next < c.typed.size()) {
                d->Text1->setText(QString::fromUtf8(c.typed[next++]));
                // Clicked from the event loop: the boxes it opens run their loops outside this timer.
                QMetaObject::invokeMethod(d->Command1, &QAbstractButton::click, Qt::QueuedConnection);
            }
        });
        agent.start();

        ASSERT_NO_FATAL_FAILURE(
            WriteClientConfig(File(QStringLiteral("config.ini")), cti->Port(), crm->port()));
        q5::session().gsVersion = QString::fromLatin1(q5::kClientVersion);
        q5::ReadConfigIni(q5::ProgramFolder() + QStringLiteral("config.ini"));
        {
            frmLogin login;
            login.show();
            ASSERT_TRUE(WaitUntil([&] { return login.isActiveWindow(); }, 5000));
            login.txtaccount->setText(QString::fromLatin1(c.account));
            login.txtuserpwd->setText(QStringLiteral("abc123"));
            login.txtcode->setText(login.lblcode->text());
            login.Piclogin->click();
            ASSERT_TRUE(login.keepsRunning()) << login.lbmsg->text().toStdString();
        }
        agent.stop();
        ASSERT_EQ(seen.size(), c.boxes.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i], QString::fromUtf8(c.boxes[i]));
        }
        frmMain& m = main();
        EXPECT_TRUE(Timer().isActive());
        EXPECT_EQ(PanelText(Panel::Account), QStringLiteral("登录工号：") + QString::fromLatin1(c.account));
        ASSERT_TRUE(WaitCrm("/system/"));
        // Focus coming and going afterwards opens nothing a second time.
        m.activateWindow();
        WaitUntil([] { return false; }, 300);
        EXPECT_EQ(CrmRequests("/system/").size(), 1u);
        EXPECT_EQ(CrmRequests("/system/getInitInfo.php").size(), 1u);

        q5::SetServices({&boxes, &shell, &clock, &sound, &adapters});
        q5::session().gsBaseUrl.clear();
        delete &m;
    }
}

// Dialogs of the main window that close it from inside their own loop: the window goes, the dialog
// stays until it is closed, and nothing is freed twice.
TEST_F(WorkspaceTest, DialogsThatCloseTheMainWindowOutliveIt) {
    struct Case {
        const char* name;
        std::function<void(frmMain&)> open;                 // runs the dialog's loop
        std::function<void(QDialog*)> closeMain, closeBox;  // from inside that loop
    };
    const Case cases[] = {
        {"About box hands over to the updater", [](frmMain& m) { m.ShowAbout(); },
         [](QDialog* d) {
             auto* about = static_cast<frmAbout*>(d);
             about->Command2->click();
             // The box goes on while the server answers; the hand-over comes with the answer.
             ASSERT_TRUE(WaitUntil([about] { return about->Command2->isEnabled(); }));
         },
         [](QDialog* d) { static_cast<frmAbout*>(d)->Command1->click(); }},
        {"lock screen quits",
         [this](frmMain& m) {
             m.lockInt = 10;
             m.lasttime = clock.Now().addSecs(-3600);
             m.Timer1Tick();
         },
         [](QDialog* d) { static_cast<frmChkPasswd*>(d)->Command2->click(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(SignIn());
        crm->SetNewestVersion("V7.9.0");
        QPointer<frmMain> m = &main();
        bool mainHidden = false, boxStayed = false;
        QTimer agent;
        agent.setInterval(10);
        QObject::connect(&agent, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || qobject_cast<QInputDialog*>(d)) {
                return;
            }
            agent.stop();
            c.closeMain(d);
            // Let the deferred deletions of this loop run before looking.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            WaitUntil([] { return false; }, 100);
            mainHidden = m && !m->isVisible();
            boxStayed = d->isVisible();
            if (c.closeBox && boxStayed) {
                c.closeBox(d);
            }
        });
        agent.start();
        c.open(*m);
        // What the program's own loop does next: the deletions the window asked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(mainHidden);
        if (c.closeBox) {
            EXPECT_TRUE(boxStayed);
        }
        ASSERT_TRUE(WaitUntil([&] { return m.isNull(); }));
        EXPECT_EQ(frmMain::instance(), nullptr);
        EXPECT_TRUE(q5::session().gsBaseUrl.isEmpty());
        EXPECT_TRUE(CrmRequests("/system/logout.php").empty());  // a silent close signs nothing out
    }
    EXPECT_EQ(shell.started, std::vector<QString>{QStringLiteral("upgrade")});
}

// The agent quits while the About box waits for the version answer: the sign-out gives the check
// up (its answer shows nothing), the window stays until the web logout is answered and goes once
// the box closes, and nothing of either runs afterwards.
TEST_F(WorkspaceTest, QuittingWhileTheAboutBoxChecksGivesTheCheckUp) {
    q5::settings().httpTimeoutMs = 3600 * 1000;  // only the sign-out ends the check
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_TRUE(WaitWindowRequests());
    crm->SetNewestVersion("V7.9.0");
    QPointer<frmMain> m = &main();
    bool checkGivenUp = false, mainHidden = false;
    OnNextModal<frmAbout>([&](frmAbout* about) {
        crm->SetSilent(true);
        about->Command2->click();
        ASSERT_TRUE(WaitCrm("/upgrade/q5.php"));
        boxes.QueueAnswer(q5::MsgResult::Ok);
        m->close();
        ASSERT_TRUE(WaitCrm("/system/logout.php"));
        checkGivenUp = WaitUntil([about] { return about->Command2->isEnabled(); });
        crm->SetSilent(false);
        mainHidden = WaitUntil([&] { return m && !m->isVisible(); });
        about->Command1->click();
    });
    m->ShowAbout();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(checkGivenUp);
    EXPECT_TRUE(mainHidden);
    ASSERT_TRUE(WaitUntil([&] { return m.isNull(); }));
    ASSERT_EQ(boxes.shown().size(), 1u);  // the quit question only
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("真的确认退出Q5客户端吗？"));
    EXPECT_TRUE(shell.started.empty());
    EXPECT_EQ(CrmRequests("/upgrade/q5.php").size(), 1u);
    EXPECT_EQ(CrmRequests("/system/logout.php").size(), 1u);
}

// What a label shows by its font: its text laid out in its box as the label lays it out, whole (a
// label that wraps may use its lines, one that does not has the one).
bool ShowsWhole(const QLabel& label) {
    const QRect box =
        label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
    const QFontMetrics fm = label.fontMetrics();
    if (!label.wordWrap()) {
        return fm.horizontalAdvance(label.text()) <= box.width();
    }
    const QRect needed =
        fm.boundingRect(box, static_cast<int>(label.alignment()) | Qt::TextWordWrap, label.text());
    return needed.width() <= box.width() && needed.height() <= box.height();
}

// On a 1024 px screen every text of the call line and the status bar shows whole, in every state of
// the phone and with long figures: the caller's number and the call's time in the call line, each
// panel's text, and the countdown while the link is down.
TEST_F(WorkspaceTest, EveryTextOfTheCallLineAndStatusBarIsWholeAt1024) {
    crm::SetFiguresReply(*crm, "Yes:销售一组:x:甲:y:乙:1234567:1234:123456:1234");
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    m.showNormal();
    const int frame = m.frameGeometry().width() - m.width();
    m.resize(1024 - frame, 738);
    ASSERT_TRUE(WaitUntil([&] { return m.width() == 1024 - frame; }));
    m.RefreshFigures();
    ASSERT_TRUE(
        WaitUntil([&] { return PanelText(Panel::PhoneOrToday).contains(QStringLiteral("今日排名：1234")); }));
    const auto expectWhole = [&](const char* state) {
        SCOPED_TRACE(state);
        QCoreApplication::processEvents();
        std::vector<const QLabel*> labels{&StatusLine()};
        for (int p = 1; p <= 6; ++p) {
            labels.push_back(StatusBar().panel(static_cast<Panel>(p)));
        }
        if (Part<QLabel>("LinkHealth").isVisible()) {
            labels.push_back(&Part<QLabel>("LinkHealth"));
        }
        for (const QLabel* l : labels) {
            EXPECT_TRUE(l->isVisible()) << l->objectName().toStdString();
            EXPECT_TRUE(ShowsWhole(*l))
                << l->objectName().toStdString() << " " << l->text().toStdString() << " in " << l->width()
                << " px at " << l->font().pointSizeF() << " pt";
        }
        // Every panel lies inside the bar, which lies inside the window.
        for (const QLabel* l : labels) {
            if (l != &StatusLine()) {
                EXPECT_GE(l->geometry().left(), 0) << l->objectName().toStdString();
                EXPECT_LT(l->geometry().right(), StatusBar().width()) << l->objectName().toStdString();
            }
        }
        EXPECT_LE(StatusBar().width(), m.width());
    };
    m.Timer1Tick();
    expectWhole("ready, with today's figures");
    TypeNumber(QStringLiteral("9013800138000"));
    Button("Picture3").click();
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text().startsWith(QStringLiteral("正在拨打")); }));
    expectWhole("dialling a number of 13 digits");
    Button("Picture6").click();
    ASSERT_TRUE(WaitUntil([&] { return !m.phone().isLineBusy(); }));
    ASSERT_TRUE(cti->OfferCall(("0" + M).toStdString(), "0212345678").ok);
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text().startsWith(QStringLiteral("坐席振铃")); }));
    expectWhole("ringing");
    ASSERT_TRUE(cti->AnswerCall().ok);
    ASSERT_TRUE(WaitUntil([&] { return m.phone().callSeconds() == 1; }));
    expectWhole("answered");
    for (int i = 0; i < 3725; ++i) {
        m.Timer1Tick();
    }
    EXPECT_TRUE(StatusLine().text().endsWith(QStringLiteral("01:02:05")))
        << StatusLine().text().toStdString();
    expectWhole("in a call of an hour");
    Button("HoldButton").click();
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text().contains(QStringLiteral("保持中")); }));
    m.Timer1Tick();
    expectWhole("held");
    // A consultation with an outside number of 13 digits: the colleague's leg and the time.
    Button("HoldButton").click();
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text().contains(QStringLiteral("通话中")); }));
    cti->SetColleague(q5::sim::Colleague::Answers);
    TypeNumber(QStringLiteral("9013800138000"));
    Button("ConsultButton").click();
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text().contains(QStringLiteral(" 通话 ")); }));
    m.Timer1Tick();
    expectWhole("consulting, the colleague talking");
    ASSERT_TRUE(cti->HangUpColleague().ok);
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text().contains(QStringLiteral("已挂机")); }));
    m.Timer1Tick();
    EXPECT_TRUE(StatusLine().text().startsWith(QStringLiteral("咨询中90138*****000 已挂机 01:02:")))
        << StatusLine().text().toStdString();
    expectWhole("consulting, the colleague gone");
    cti->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !m.phone().isCtiLogin(); }));
    ASSERT_TRUE(WaitUntil([&] { return Part<QLabel>("LinkHealth").isVisible(); }));
    m.Timer1Tick();
    EXPECT_EQ(PanelText(Panel::PhoneOrToday), QStringLiteral("【电话不可用】"));
    expectWhole("link down, counting down");
}

// With the SIP back-end 接听 joins the bar and the call line's box is narrower still at 1024 px (and
// with a window frame around it): each text the softphone writes there shows whole, numbers
// unmasked (the longest they get).
TEST_F(WorkspaceTest, EveryTextOfTheCallLineIsWholeOnTheSipBarAt1024) {
    QFile ini(File(QStringLiteral("pbxtype.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[system]\r\npbxtype=0\r\nhostedclsid={6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}\r\n");
    ini.close();
    namespace ev = q5::telvane::event;
    const QString caller = QStringLiteral("0") + M;
    for (const int outer : {1024, 1024 - 8}) {
        SCOPED_TRACE(outer);
        OpenMainOnly();
        frmMain& m = main();
        ASSERT_TRUE(Button("AnswerButton").isVisible());
        m.showNormal();
        const int frame = m.frameGeometry().width() - m.width();
        m.resize(outer - frame, 738);
        ASSERT_TRUE(WaitUntil([&] { return m.width() == outer - frame; }));
        const auto event = [&](int dispid, QVariantList args) {
            args.resize(11);
            m.HandleControlEvent(dispid, args);
        };
        const auto expectWhole = [&](const char* state, const QString& start) {
            SCOPED_TRACE(state);
            QCoreApplication::processEvents();
            const QLabel& line = StatusLine();
            EXPECT_TRUE(line.text().startsWith(start)) << line.text().toStdString();
            EXPECT_TRUE(ShowsWhole(line)) << line.text().toStdString() << " in " << line.width() << " px at "
                                          << line.font().pointSizeF() << " pt";
        };
        event(ev::kLoginOK, {3});
        expectWhole("ready", QStringLiteral("空闲中"));
        TypeNumber(QStringLiteral("9013800138000"));
        Button("Picture3").click();
        expectWhole("dialling a number of 13 digits", QStringLiteral("正在拨打9013800138000"));
        Button("Picture6").click();
        event(ev::kCalledRing, {3, 1, 0, 0, caller, QString(), 0, 0, 0, QStringLiteral("0212345678")});
        expectWhole("ringing", QStringLiteral("坐席振铃") + M);
        event(ev::kConnected, {3, 1, 1, 0, 0, caller});
        expectWhole("answered", caller + QStringLiteral("通话中 00:00"));
        for (int i = 0; i < 3725; ++i) {
            m.Timer1Tick();
        }
        expectWhole("in a call of an hour", caller + QStringLiteral(" 通话中01:02:05"));
        event(ev::kHoldDataUpdate, {3, 1, 1, 0, 0, caller});
        m.Timer1Tick();
        expectWhole("held", caller + QStringLiteral(" 保持中01:02:06"));
        // A blind transfer the target did not take: the customer back, and why.
        event(ev::kHoldDataUpdate, {3, 1, 0, 0, 0, caller});
        event(ev::kCallDivertUpdate,
              {3, 1, 0, static_cast<qint16>(::telvane::CallFailure::Unknown), 0, QStringLiteral("8002")});
        expectWhole("a transfer failed", QStringLiteral("转移失败（号码不存在）"));
        event(ev::kLineError, {3, 1, 0, 0, caller});
        expectWhole("the call lost", QStringLiteral("通话中断") + caller);
        // A call the agent made that the far end refused, its reason said.
        event(ev::kHurryHangUp, {3, 1, 0, 0, QStringLiteral("9013800138000"), QString(),
                                 static_cast<qint16>(::telvane::CallFailure::Rejected)});
        expectWhole("a call refused", QStringLiteral("请挂机（对方拒接）"));
        event(ev::kSockError, {0, 10054, QStringLiteral("reset")});
        expectWhole("link down", QStringLiteral("CTI连接断开"));
        q5::session().gsBaseUrl.clear();  // no quit question
        delete &m;
    }
}

// From the narrowest screen up, every button of the bar lies inside it and is what a click at its
// centre reaches; the badges take only room left over, and their names stay in a tooltip.
TEST_F(WorkspaceTest, EveryBarButtonIsOnScreenAndClickableAtEveryWidth) {
    crm::SetFiguresReply(*crm, "Yes:一组:x:甲:y:乙:5000:3:800:1");
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    ASSERT_TRUE(WaitCrm("/system/getInitInfo.php"));
    m.showNormal();
    struct Case {
        int width;
        bool month, week;  // room for the badge
    };
    const Case cases[] = {{1024, false, false}, {1152, false, false}, {1280, false, true},
                          {1366, true, true},   {1600, true, true},   {1920, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The window's outer width is the screen's, as when maximized there.
        const int frame = m.frameGeometry().width() - m.width();
        m.resize(c.width - frame, 760);
        ASSERT_TRUE(WaitUntil([&] { return m.width() == c.width - frame; }));
        QWidget* bar = Button("Picture3").parentWidget();
        ASSERT_LE(bar->width(), c.width);
        QWidget* hold = &Button("HoldButton");
        QWidget* consult = &Button("ConsultButton");
        QWidget* controls[] = {&Button("Picture1_0"),
                               &Button("Picture1_4"),
                               &Part("Picture2_0"),
                               &NumberBox(),
                               &Button("Picture2_1"),
                               &Button("Picture3"),
                               &Button("Picture6"),
                               &Button("Picture4"),
                               &Button("Picture5"),
                               hold,
                               consult,
                               &Button("Picture7")};
        for (QWidget* w : controls) {
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_GE(w->x(), 0);
            EXPECT_LE(w->geometry().right(), bar->width() - 1);
            for (QWidget* badge : {static_cast<QWidget*>(&Part<q5::ChampionBadge>("Picture8")),
                                   static_cast<QWidget*>(&Part<q5::ChampionBadge>("Picture9"))}) {
                if (badge->isVisible()) {
                    EXPECT_FALSE(badge->geometry().intersects(w->geometry()))
                        << badge->objectName().toStdString();
                }
            }
        }
        // No two controls share a pixel, so each click lands on its own button.
        for (size_t i = 0; i < std::size(controls); ++i) {
            for (size_t j = i + 1; j < std::size(controls); ++j) {
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << controls[i]->objectName().toStdString() << " "
                    << controls[j]->objectName().toStdString();
            }
        }
        for (QWidget* w :
             {static_cast<QWidget*>(&Button("Picture3")), static_cast<QWidget*>(&Button("Picture6")),
              static_cast<QWidget*>(&Button("Picture4")), static_cast<QWidget*>(&Button("Picture5")), hold,
              consult, static_cast<QWidget*>(&Button("Picture7"))}) {
            EXPECT_EQ(bar->childAt(w->geometry().center()), w) << w->objectName().toStdString();
        }
        EXPECT_EQ(Part<q5::ChampionBadge>("Picture8").isVisible(), c.month);
        EXPECT_EQ(Part<q5::ChampionBadge>("Picture9").isVisible(), c.week);
        // The CTI back-end answers at the handset: no answer button on its bar.
        EXPECT_FALSE(Button("AnswerButton").isVisible());
        const QString tip = StatusBar().panel(Panel::Month)->toolTip();
        EXPECT_TRUE(tip.contains(QStringLiteral("月冠：甲"))) << tip.toStdString();
        EXPECT_TRUE(tip.contains(QStringLiteral("周冠：乙"))) << tip.toStdString();
        // Today's figures show whole, and the tooltip carries them as well.
        q5::ClickLabel* today = StatusBar().panel(Panel::PhoneOrToday);
        if (c.width >= 1280) {
            EXPECT_GE(today->width(), today->fontMetrics().horizontalAdvance(today->text()))
                << today->text().toStdString();
        }
        EXPECT_EQ(today->toolTip(), today->text());
    }
}

// A CRM page that grows without end (4 MiB every 100 ms) is ended at the renderer's memory bound,
// a little above it at most, and its tab says why; the workspace goes on. Without the bound the
// wait below gives up with the renderer at some 700 MiB.
TEST_F(WorkspaceTest, APageThatGrowsWithoutEndIsEndedAtTheMemoryBoundAndSaysSo) {
    q5::settings().rendererMemoryMB = 250;
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    const q5::test::LogCapture log;
    Browser().OpenTab(QString::fromStdString(crm->BaseUrl()) + "system/endless.html");
    QWebEngineView* view = Browser().activeView();
    qint64 mostKiB = 0;
    const bool ended = WaitUntil(
        [&] {
            mostKiB = std::max(mostKiB, q5::ResidentKiB(view->page()->renderProcessPid()));
            return view->title() == QStringLiteral("页面已关闭");
        },
        15000);
    ASSERT_TRUE(ended) << "renderer at " << mostKiB / 1024 << " MiB";
    // Checked once a second: at most about one second of the page's growth above the bound.
    EXPECT_LT(mostKiB, (250 + 80) * 1024);
    EXPECT_GT(mostKiB, 250 * 1024);
    EXPECT_TRUE(log.Contains(QStringLiteral("/system/endless.html took")))
        << log.Lines().join('\n').toStdString();
    QString shown;
    view->page()->toPlainText([&](const QString& text) { shown = text; });
    ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_TRUE(shown.contains(QStringLiteral("此页面占用内存过多"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("上限250 MB"))) << shown.toStdString();

    m.HomeCommand();
    ASSERT_TRUE(WaitUntil([&] { return Browser().homeView()->title() == QStringLiteral("系统主页"); }));
}

// A disabled call button keeps its greyed picture while the pointer passes over it, whichever
// face (示闲, 入队) it showed before the link went down.
TEST_F(WorkspaceTest, DisabledButtonsKeepTheirGreyedPictureUnderThePointer) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    Button("Picture5").click();  // do-not-disturb on: the button offers 示闲
    Button("Picture7").click();  // out of the queue: the button offers 入队
    ASSERT_EQ(Button("Picture5").currentImageKey(), "idle_1");
    ASSERT_EQ(Button("Picture7").currentImageKey(), "inqueue_1");
    m.HandleControlEvent(11, {});  // sockError: the link is gone
    struct Case {
        q5::PictureButton* button;
        const char* greyed;
    };
    const Case cases[] = {{&Button("Picture5"), "busy_2"},
                          {&Button("Picture7"), "outqueue_2"},
                          {&Button("Picture3"), "dail_2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.greyed);
        EXPECT_FALSE(c.button->isEnabled());
        EXPECT_EQ(c.button->currentImageKey(), c.greyed);
        Hover(c.button, true);
        EXPECT_EQ(c.button->currentImageKey(), c.greyed);
        Hover(c.button, false);
        EXPECT_EQ(c.button->currentImageKey(), c.greyed);
    }
}

// A control that cannot be created leaves a workspace without a telephone, and the agent is told
// why, once.
TEST_F(WorkspaceTest, AMissingControlIsReportedOnceWhenTheWorkspaceOpens) {
    struct Case {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;  // of the class registry's text
    };
    const Case cases[] = {
        {"no registry entry", [](QByteArray) { return QByteArray(); }},
        {"module missing",
         [](QByteArray text) {
             return QString::fromUtf8(text)
                 .replace(QRegularExpression(QStringLiteral("InprocServer32=[^\r\n]*")),
                          QStringLiteral("InprocServer32=/nonexistent/libtelvane.so"))
                 .toUtf8();
         }},
        {"damaged registry", [](QByteArray text) { return text.left(40); }},
    };
    const QString registry = File(QStringLiteral("registry.ini"));
    QFile original(registry);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray registered = original.readAll();
    original.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(registry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.damage(registered));
        file.close();
        boxes.Clear();
        ASSERT_NO_FATAL_FAILURE(SignIn("gsTelHide=1\r\ngsWx=9", false));
        frmMain& m = main();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_TRUE(boxes.shown()[0].text.startsWith(QStringLiteral("电话控件无法加载")))
            << boxes.shown()[0].text.toStdString();
        EXPECT_EQ(boxes.shown()[0].icon, q5::MsgIcon::Error);
        EXPECT_FALSE(m.phone().isCtiLogin());
        EXPECT_FALSE(Button("Picture3").isEnabled());
        m.Form_Activate();
        EXPECT_EQ(boxes.shown().size(), 1u);
        q5::session().gsBaseUrl.clear();
        delete &m;
    }
}
