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
#include <QPushButton>
#include <QTimer>
#include <QWebEngineView>

#include "WorkspaceFixture.h"
#include "WorkspacePages.h"
#include "client/platform/PictureButton.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/session/frmAbout.h"
#include "client/workspace/TabbedBrowser.h"
#include "client/workspace/WorkspaceRules.h"
#include "client/workspace/WorkspaceWidgets.h"
#include "client/workspace/frmMain.h"

using namespace q5::test;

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
    EXPECT_EQ(m.Picture1[1]->currentImageKey(), "go_2");
    EXPECT_EQ(m.Picture1[2]->currentImageKey(), "back_2");
    EXPECT_EQ(m.Picture3->currentImageKey(), "dail_2");
    EXPECT_FALSE(m.Picture7->isEnabled());
    EXPECT_EQ(m.StatusBar1->panelText(4), QStringLiteral("【电话不可用】"));
    EXPECT_FALSE(m.Timer1->isActive());
    m.Form_Activate();  // nobody signed in: nothing loads
    EXPECT_FALSE(m.Timer1->isActive());
    m.close();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(crm->Requests().empty());
    EXPECT_EQ(cti->AcceptedCount(), 0);
    ASSERT_TRUE(WaitUntil([] { return frmMain::instance() == nullptr; }));
}

TEST_F(WorkspaceTest, KeypadComposesClearsAndClicks) {
    OpenMainOnly();
    frmMain& m = main();
    EXPECT_FALSE(m.Frame1->isVisible());
    m.Picture2_1->click();
    EXPECT_TRUE(m.Frame1->isVisible());
    for (int key : {0, 1, 2, 11}) {
        m.Frame1->key(key)->click();
    }
    EXPECT_EQ(m.txtTel->text(), "123#");
    EXPECT_TRUE(sound.played.empty());  // no sound file, no sound
    QDir(dir.path()).mkdir("Bmp");
    QFile beep(File("Bmp/beep.wav"));
    ASSERT_TRUE(beep.open(QIODevice::WriteOnly));
    beep.close();
    m.Frame1->key(9)->click();
    EXPECT_EQ(m.txtTel->text(), "123#*");
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0], QStringLiteral("Bmp/beep.wav"));
    m.Frame1->clearKey()->click();
    EXPECT_TRUE(m.txtTel->text().isEmpty());
    m.Frame1->closeKey()->click();
    EXPECT_FALSE(m.Frame1->isVisible());
    EXPECT_FALSE(m.Frame1->dialKey()->isEnabled());  // until the CTI login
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
    EXPECT_NEAR(twips(m.Picture7->x()), W - 1170 - 100, 30);
    EXPECT_NEAR(twips(m.Picture9->x()), W - 1170 - 100 - 1170 - 200, 30);
    EXPECT_NEAR(twips(m.Picture8->x()), W - 1170 - 100 - 1170 - 200 - 1410 - 100, 30);
    m.resize(600, 500);
    ASSERT_TRUE(WaitUntil([&] { return m.frameGeometry().width() < 1400; }));
    EXPECT_EQ(m.Picture7->x(), m.Picture5->x() + m.Picture5->width());
    // The browser stays above the status bar and the notices inside the browser.
    EXPECT_LE(m.TABWeb1->geometry().bottom(), m.centralWidget()->height());
}

TEST_F(WorkspaceTest, HoverPicturesFollowTheButtonsState) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    struct Case {
        q5::PictureButton* button;
        const char* hover;
        const char* normal;
    };
    const Case cases[] = {{m.Picture3, "dail", "dail_1"},         {m.Picture4, "move", "move_1"},
                          {m.Picture6, "hangup", "hangup_1"},     {m.Picture5, "busy", "busy_1"},
                          {m.Picture7, "outqueue", "outqueue_1"}, {m.Picture1[0], "home", "home_1"}};
    for (const Case& c : cases) {
        Hover(c.button, true);
        EXPECT_EQ(c.button->currentImageKey(), c.hover);
        Hover(c.button, false);
        EXPECT_EQ(c.button->currentImageKey(), c.normal);
    }
    m.Picture7->click();  // out of the queue: the button offers to join it
    Hover(m.Picture7, true);
    EXPECT_EQ(m.Picture7->currentImageKey(), "inqueue");
    Hover(m.Picture7, false);
    EXPECT_EQ(m.Picture7->currentImageKey(), "inqueue_1");
    // Back availability drives the back button's picture.
    m.TabCommandStateChange(2, false);
    EXPECT_EQ(m.Picture1[2]->currentImageKey(), "back_2");
    m.TabCommandStateChange(2, true);
    EXPECT_EQ(m.Picture1[2]->currentImageKey(), "back_1");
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
    const int tabs = m.TABWeb1->count();
    m.OpenAddressCommand();
    EXPECT_EQ(m.TABWeb1->count(), tabs);

    emit m.StatusBar1->panelClicked(5);
    EXPECT_EQ(m.TABWeb1->viewAt(m.TABWeb1->count() - 1)->url().toString(), q5::settings().makerSiteUrl);
    emit m.StatusBar1->panelClicked(3);  // other panels do nothing
    EXPECT_EQ(m.TABWeb1->count(), tabs + 1);
}

TEST_F(WorkspaceTest, ClearingBrowserCookiesSignsBothSidesOut) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    OnNextModal<QDialog>([](QDialog* d) {
        d->findChild<QPushButton*>("ClearCookies")->click();
        d->reject();
    });
    m.ShowBrowserOptions();
    crm->ClearRequests();
    m.RefreshFigures();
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
        return m.Frame[0]->label()->text() == QStringLiteral("您有150条待办事项！点击查看");
    })) << m.Frame[0]->label()->text().toStdString();
    EXPECT_GT(ticks, 5);  // the window kept running its own events meanwhile
}
