// The desk beside the softphone bar, end to end: the recent-calls list from real calls of the
// stand-in CTI server, redial, clearing; the link's health and the tray while the server goes
// away and comes back; notifications on the test's own session bus; the diagnostics archive.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include "WorkspaceFixture.h"
#include "client/platform/AgentFiles.h"
#include "client/platform/DesktopTray.h"
#include "client/platform/LiveLabel.h"
#include "client/platform/PictureButton.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/workspace/DeskCompanion.h"
#include "client/workspace/RecentCallsDialog.h"
#include "client/workspace/WorkspaceWidgets.h"
#include "client/workspace/frmMain.h"

using namespace q5::test;
using q5::workspace::AgentState;
using q5::workspace::RecentCall;
using Panel = q5::StatusPanels::Panel;

namespace {

// One recorded request, reduced to the two texts that the tests compare.
struct Notification {
    QString summary;
    QString body;
};

// The freedesktop notification service as the desktop offers it, recording what it is asked to show.
class NotificationRecorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    QList<Notification> received;
    QStringList capabilities{QStringLiteral("body")};

  public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(app);
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        received.append({summary, body});
        return static_cast<uint>(received.size());
    }
};

// Runs `act` once the modal dialog of this class is up, from inside its loop.
template <typename Dialog>
void WhenModal(std::function<void(Dialog&)> act) {
    // Call this before the action that opens the dialog, since that action blocks until the dialog
    // closes. It returns at once, and the timer then fires from the dialog's loop. `act` is
    // captured by value because it outlives this call, and it must see to it that the dialog
    // closes.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            // The timer is stopped before `act` runs, so that an event loop started inside `act`
            // cannot trigger it a second time. deleteLater is needed because this code runs inside
            // the timer's own signal.
            poll->stop();
            poll->deleteLater();
            act(*d);
        }
    });
    poll->start();
}

// Searches by object name through the submenus as well. The result is null if there is no such
// action, and the callers use it unchecked.
QAction* MenuAction(frmMain& m, const char* name) {
    return m.menuBar()->findChild<QAction*>(QString::fromLatin1(name));
}

class DeskTest : public WorkspaceTest {
  protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        // An ASSERT in the base SetUp leaves that function alone, so its failure has to be checked
        // here before going on.
        if (HasFatalFailure())
            return;
        // A named connection of its own, separate from sessionBus(), lets the recorder act as
        // another program on the bus.
        service_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("notifications")));
        ASSERT_TRUE(service_->isConnected());
        // Fails if another service already owns the name, in which case the notifications would
        // not reach the recorder.
        ASSERT_TRUE(service_->registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(service_->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                                             QDBusConnection::ExportAllSlots));
    }
    void TearDown() override {
        // Null when the base SetUp failed before the connection was made.
        if (service_) {
            service_->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            service_->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            // Our handle is dropped before disconnecting, because Qt keeps a connection open while
            // a QDBusConnection object still refers to it.
            service_.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
        }
        WorkspaceTest::TearDown();
    }

    // Also accepts a notification recorded earlier in the test, and does not check order.
    // Deliveries come in through the event loop that runs during the wait.
    bool WaitNotification(const QString& summary, const QString& body) {
        return WaitUntil([&] {
            for (const Notification& n : recorder.received) {
                if (n.summary == summary && n.body == body)
                    return true;
            }
            return false;
        });
    }

    // Another window of the desktop takes the focus, as when the agent works elsewhere.
    void PutInBackground() {
        other_.setWindowTitle(QStringLiteral("another program"));
        other_.show();
        other_.activateWindow();
        // This ASSERT returns from the helper alone, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(WaitUntil([&] { return !main().isActiveWindow(); }));
    }

    const QList<RecentCall>& Recent() { return main().desk().recent().calls().calls(); }

    // The list as the menu item opens it: its rows' cells.
    std::vector<QStringList> OpenedListRows() {
        // Filled from inside the dialog's loop. trigger() returns after the reject() below, so the
        // reference captured by the lambda is still valid and the rows are complete at the return.
        std::vector<QStringList> rows;
        WhenModal<q5::workspace::RecentCallsDialog>([&](q5::workspace::RecentCallsDialog& d) {
            QTreeWidget* list = d.list();
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QStringList cells;
                for (int c = 0; c < list->columnCount(); ++c)
                    cells << list->topLevelItem(i)->text(c);
                rows.push_back(cells);
            }
            d.reject();
        });
        MenuAction(main(), "RecentCallsAction")->trigger();
        return rows;
    }

    NotificationRecorder recorder;
    std::unique_ptr<QDBusConnection> service_;
    QWidget other_;
};

TEST_F(DeskTest, RecentCallsAfterInboundMissedAndOutboundCallsRedialAndClear) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    const QDateTime start = clock.Now();
    // Inbound, answered, 65 seconds.
    ASSERT_TRUE(cti->OfferCall(("0" + M).toStdString(), "0212345678").ok);
    ASSERT_TRUE(WaitUntil([&] { return m.phone().isLineBusy(); }));
    ASSERT_TRUE(cti->AnswerCall().ok);
    ASSERT_TRUE(WaitUntil([&] { return m.phone().callSeconds() == 1; }));
    clock.Advance(65);
    ASSERT_TRUE(cti->EndCall().ok);
    ASSERT_TRUE(WaitUntil([&] { return Recent().size() == 1; }));
    // Inbound, never answered.
    clock.Advance(60);
    ASSERT_TRUE(cti->OfferCall("02087654321", "").ok);
    ASSERT_TRUE(WaitUntil([&] { return StatusLine().text().startsWith(QStringLiteral("坐席振铃")); }));
    ASSERT_TRUE(cti->EndCall().ok);
    ASSERT_TRUE(WaitUntil([&] { return Recent().size() == 2; }));
    // Outbound, answered by the stand-in, 30 seconds.
    clock.Advance(60);
    TypeNumber(QStringLiteral("13800001111"));
    Button("Picture3").click();
    ASSERT_TRUE(WaitUntil([&] { return m.phone().callSeconds() == 1; }));
    clock.Advance(30);
    m.HangUpButton();
    ASSERT_TRUE(WaitUntil([&] { return Recent().size() == 3; }));

    const QList<RecentCall> expected{
        {start.addSecs(185), true, QStringLiteral("13800001111"), 30, true},
        {start.addSecs(125), false, QStringLiteral("02087654321"), 0, false},
        {start, false, M, 65, true},
    };
    EXPECT_EQ(Recent(), expected);
    const std::vector<QStringList> rows = OpenedListRows();
    auto at = [&](int s) { return start.addSecs(s).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); };
    // A CTI server's calls carry no caller's name.
    const std::vector<QStringList> shown{
        {at(185), "呼出", "138*****111", "", "00:30", "已接通"},
        {at(125), "呼入", "020*****321", "", "00:00", "未接"},
        {at(0), "呼入", "139*****678", "", "01:05", "已接通"},
    };
    EXPECT_EQ(rows, shown);

    // Kept in the agent's own folder, numbers and times only.
    const QString file = q5::AgentFolder(QStringLiteral("agent01")) + QStringLiteral("recent-calls.json");
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << file.toStdString();
    const QByteArray json = stored.readAll();
    EXPECT_TRUE(json.contains("02087654321"));
    EXPECT_FALSE(json.contains("Secret123"));
    EXPECT_FALSE(json.contains(q5::MD5(QStringLiteral("Secret123")).toLatin1()));
    stored.close();

    // Enter on the missed call dials it through the dial rules (outside line prefix included).
    clock.Advance(10);
    WhenModal<q5::workspace::RecentCallsDialog>([](q5::workspace::RecentCallsDialog& d) {
        d.list()->setFocus();
        d.list()->setCurrentItem(d.list()->topLevelItem(1));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(d.list(), &enter);
    });
    MenuAction(m, "RecentCallsAction")->trigger();
    ASSERT_TRUE(WaitCti("CLT_MT_DIAL", 2));
    EXPECT_EQ(CtiRequests("CLT_MT_DIAL").back().Text("phone"), "902087654321");
    ASSERT_TRUE(WaitUntil([&] { return m.phone().callSeconds() == 1; }));
    m.HangUpButton();
    ASSERT_TRUE(WaitUntil([&] { return Recent().size() == 4; }));
    EXPECT_TRUE(Recent().front().outbound);
    EXPECT_EQ(Recent().front().number, QStringLiteral("02087654321"));

    // The browser options' cookie clearing takes the list with it, file and all.
    WhenModal<QDialog>([](QDialog& d) {
        d.findChild<QPushButton*>(QStringLiteral("ClearCookies"))->click();
        d.reject();
    });
    m.ShowBrowserOptions();
    EXPECT_TRUE(Recent().isEmpty());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(OpenedListRows().empty());
}

// The list masks as the status line does, under each mode the CRM hands out.
TEST_F(DeskTest, RecentCallsMaskLikeTheStatusLineUnderEachMode) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    struct Case {
        short mode;
        QString shown;
    };
    const Case cases[] = {{0, QStringLiteral("13912345678")},
                          {1, QStringLiteral("139*****678")},
                          {2, QStringLiteral("139123*****")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m.intTelHide = c.mode;
        ASSERT_TRUE(cti->OfferCall(("0" + M).toStdString(), "").ok);
        ASSERT_TRUE(WaitUntil([&] { return StatusLine().text().startsWith(QStringLiteral("坐席振铃")); }));
        EXPECT_EQ(StatusLine().text(), QStringLiteral("坐席振铃") + c.shown);
        ASSERT_TRUE(cti->EndCall().ok);
        ASSERT_TRUE(WaitUntil([&] { return StatusLine().text() == QStringLiteral("空闲中"); }));
        const auto rows = OpenedListRows();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front().value(2), c.shown);
    }
}

TEST_F(DeskTest, LinkHealthTrayAndNotificationsFollowTheServerGoingAndComingBack) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    q5::workspace::DeskCompanion& desk = m.desk();
    EXPECT_EQ(desk.state(), AgentState::Ready);
    EXPECT_EQ(desk.tray()->toolTip(), QStringLiteral("q5坐席客户端：空闲中"));
    EXPECT_FALSE(Part<QLabel>("LinkHealth").isVisible());
    ASSERT_NO_FATAL_FAILURE(PutInBackground());

    const uint16_t port = cti->Port();
    cti->Stop();
    ASSERT_TRUE(WaitUntil([&] { return desk.state() == AgentState::LinkDown; }));
    EXPECT_EQ(desk.tray()->toolTip(), QStringLiteral("q5坐席客户端：CTI连接断开"));
    EXPECT_EQ(PanelText(Panel::PhoneOrToday), QStringLiteral("【电话不可用】"));
    EXPECT_TRUE(Part<QLabel>("LinkHealth").isVisible());
    // The control tries again every reconnectms (5000 by default); the line counts along the clock.
    struct Step {
        int advance;
        QString line;
    };
    const Step steps[] = {{0, QStringLiteral("CTI重连：已尝试0次，5秒后再试")},
                          {2, QStringLiteral("CTI重连：已尝试0次，3秒后再试")},
                          {4, QStringLiteral("CTI重连：已尝试1次，4秒后再试")},
                          {9, QStringLiteral("CTI重连：已尝试3次，5秒后再试")}};
    for (const Step& s : steps) {
        clock.Advance(s.advance);
        desk.RefreshLinkLine();
        EXPECT_EQ(Part<QLabel>("LinkHealth").text(), s.line);
    }
    EXPECT_TRUE(WaitNotification(QStringLiteral("q5坐席客户端"), QStringLiteral("CTI连接断开")));

    ASSERT_TRUE(cti->Start(port).ok);
    ASSERT_TRUE(WaitUntil([&] { return m.phone().isCtiLogin(); }));
    EXPECT_EQ(desk.state(), AgentState::Ready);
    EXPECT_EQ(desk.tray()->toolTip(), QStringLiteral("q5坐席客户端：空闲中"));
    EXPECT_FALSE(Part<QLabel>("LinkHealth").isVisible());
    EXPECT_TRUE(WaitNotification(QStringLiteral("q5坐席客户端"), QStringLiteral("CTI连接已恢复")));

    // A call rings in the background: its masked number in a notification; the tray follows the call.
    ASSERT_TRUE(cti->OfferCall(("0" + M).toStdString(), "").ok);
    ASSERT_TRUE(WaitUntil([&] { return desk.state() == AgentState::Ringing; }));
    EXPECT_EQ(desk.tray()->toolTip(), QStringLiteral("q5坐席客户端：坐席振铃"));
    EXPECT_TRUE(WaitNotification(QStringLiteral("坐席振铃"), QStringLiteral("139*****678")));
    ASSERT_TRUE(cti->AnswerCall().ok);
    ASSERT_TRUE(WaitUntil([&] { return desk.state() == AgentState::Talking; }));
    ASSERT_TRUE(cti->EndCall().ok);
    ASSERT_TRUE(WaitUntil([&] { return desk.state() == AgentState::Ready; }));
    Button("Picture5").click();
    EXPECT_EQ(desk.state(), AgentState::NoDisturb);
    EXPECT_EQ(desk.tray()->toolTip(), QStringLiteral("q5坐席客户端：免打扰"));
    for (const Notification& n : recorder.received) {
        EXPECT_FALSE(n.body.contains(M)) << n.body.toStdString();  // never the number in full
    }
}

// The link's health from the first second: a server that never gave a loginOK is as lost as one that
// goes away later, whether it went quiet after the connection or never listened at all.
class DeskBeforeLoginTest : public DeskTest {
  protected:
    void SetUp() override {
        DeskTest::SetUp();
        if (HasFatalFailure())
            return;
        QFile pbx(File(QStringLiteral("pbxtype.ini")));
        ASSERT_TRUE(pbx.open(QIODevice::WriteOnly));
        pbx.write("[system]\r\npbxtype=2\r\nreconnectms=200\r\n");
    }

    // The line counts from the control's first report; the server that answers at last gives the
    // phone, and the line goes.
    void ExpectCountdownUntilTheServerAnswers() {
        frmMain& m = main();
        q5::workspace::DeskCompanion& desk = m.desk();
        ASSERT_TRUE(WaitUntil([&] { return Part<QLabel>("LinkHealth").isVisible(); }));
        EXPECT_EQ(desk.state(), AgentState::LinkDown);
        EXPECT_EQ(Part<QLabel>("LinkHealth").text(), QStringLiteral("CTI重连：已尝试0次，1秒后再试"));
        clock.Advance(1);
        desk.RefreshLinkLine();
        EXPECT_EQ(Part<QLabel>("LinkHealth").text(), QStringLiteral("CTI重连：已尝试5次，1秒后再试"));
        cti->SetSilent(false);
        ASSERT_TRUE(cti->SetRefuse(false).ok);
        ASSERT_TRUE(WaitUntil([&] { return m.phone().isCtiLogin(); }));
        EXPECT_FALSE(Part<QLabel>("LinkHealth").isVisible());
        EXPECT_EQ(desk.state(), AgentState::Ready);
    }
};

TEST_F(DeskBeforeLoginTest, AServerThatWentQuietBeforeTheLoginOKCountsDownAndNotifies) {
    cti->SetSilent(true);
    ASSERT_NO_FATAL_FAILURE(SignIn("gsTelHide=1\r\ngsWx=9", false));
    ASSERT_TRUE(WaitUntil([&] { return cti->ConnectionCount() == 1; }));
    ASSERT_NO_FATAL_FAILURE(PutInBackground());
    EXPECT_FALSE(Part<QLabel>("LinkHealth").isVisible());  // connected, not yet broken
    ASSERT_TRUE(cti->SetRefuse(true).ok);
    cti->CloseAll();
    EXPECT_TRUE(WaitNotification(QStringLiteral("q5坐席客户端"), QStringLiteral("CTI连接断开")));
    ASSERT_NO_FATAL_FAILURE(ExpectCountdownUntilTheServerAnswers());
    EXPECT_TRUE(WaitNotification(QStringLiteral("q5坐席客户端"), QStringLiteral("CTI连接已恢复")));
}

TEST_F(DeskBeforeLoginTest, AServerThatNeverListenedCountsDownFromTheSignIn) {
    ASSERT_TRUE(cti->SetRefuse(true).ok);
    ASSERT_NO_FATAL_FAILURE(SignIn("gsTelHide=1\r\ngsWx=9", false));
    ASSERT_NO_FATAL_FAILURE(ExpectCountdownUntilTheServerAnswers());
}

// A screen reader reads the countdown as its text, by its name and through a text interface alike.
// (What it is told of the changes is heard on the desktop's bus: tests/system.)
TEST_F(DeskTest, TheCountdownReadsAsItsText) {
    QFile pbx(File(QStringLiteral("pbxtype.ini")));
    ASSERT_TRUE(pbx.open(QIODevice::WriteOnly));
    pbx.write("[system]\r\npbxtype=2\r\nreconnectms=3000\r\n");
    pbx.close();
    ASSERT_NO_FATAL_FAILURE(SignIn());
    q5::workspace::DeskCompanion& desk = main().desk();
    cti->Stop();
    ASSERT_TRUE(WaitUntil([&] { return Part<QLabel>("LinkHealth").isVisible(); }));
    struct Step {
        int advance;
        QString line;
    };
    const Step steps[] = {{0, QStringLiteral("CTI重连：已尝试0次，3秒后再试")},
                          {1, QStringLiteral("CTI重连：已尝试0次，2秒后再试")},
                          {2, QStringLiteral("CTI重连：已尝试1次，3秒后再试")}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line.toStdString());
        clock.Advance(s.advance);
        desk.RefreshLinkLine();
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&Part<QLabel>("LinkHealth"));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(QAccessible::Name), s.line);
        ASSERT_NE(node->textInterface(), nullptr);
        EXPECT_EQ(node->textInterface()->text(0, node->textInterface()->characterCount()), s.line);
    }
}

// A caller's number is text: a desktop that reads markup in notifications gets it escaped, one that
// does not gets it as it is; either shows the characters the switch sent.
TEST_F(DeskTest, ACallersNumberWithMarkupIsNotifiedAsText) {
    ASSERT_NO_FATAL_FAILURE(SignIn("gsTelHide=0\r\ngsWx=9"));
    frmMain& m = main();
    ASSERT_NO_FATAL_FAILURE(PutInBackground());
    struct Case {
        QStringList capabilities;
        QString body;
    } cases[] = {
        {{QStringLiteral("body"), QStringLiteral("body-markup")}, QStringLiteral("&lt;b&gt;8002&lt;/b&gt;")},
        {{QStringLiteral("body")}, QStringLiteral("<b>8002</b>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capabilities.join(u' ').toStdString());
        recorder.capabilities = c.capabilities;
        recorder.received.clear();
        ASSERT_TRUE(cti->OfferCall("<b>8002</b>", "").ok);
        ASSERT_TRUE(WaitUntil([&] { return m.desk().state() == AgentState::Ringing; }));
        EXPECT_TRUE(WaitNotification(QStringLiteral("坐席振铃"), c.body));
        ASSERT_TRUE(cti->EndCall().ok);
        ASSERT_TRUE(WaitUntil([&] { return m.desk().state() == AgentState::Ready; }));
    }
}

// While the agent works in q5 itself nothing pops up on the desktop.
TEST_F(DeskTest, NoNotificationWhileQ5IsTheActiveWindow) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    m.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return m.isActiveWindow(); }));
    ASSERT_TRUE(cti->OfferCall(("0" + M).toStdString(), "").ok);
    ASSERT_TRUE(WaitUntil([&] { return m.desk().state() == AgentState::Ringing; }));
    // A notification sent now would arrive before this round trip to the same service does.
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.received.isEmpty());
}

TEST_F(DeskTest, DiagnosticsArchiveHoldsTheWeekAndNoSecret) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    frmMain& m = main();
    // The password the fixture signed in with: known to the scrubber from the login it sent.
    const QString canary = QStringLiteral("Secret123");
    QString cookie;
    for (const QNetworkCookie& c : m.http().cookieJar()->cookiesForUrl(QUrl(q5::session().gsBaseUrl)))
        if (c.name() == "Q5SESSID")
            cookie = QString::fromLatin1(c.value());
    ASSERT_FALSE(cookie.isEmpty());
    // Logs of today, six days ago and eight days ago; a careless line carries every secret.
    const QString leak = QStringLiteral("leak %1 %2 %3\r\n").arg(canary, q5::MD5(canary), cookie);
    auto write = [&](const QString& name, const QByteArray& text) {
        QDir().mkpath(QFileInfo(File(name)).path());
        QFile f(File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("Log2/telvane20261222.log", ("[1222 10:00:00.000] login ok\r\n" + leak).toUtf8());
    write("Log2/telvane20261216.log", QByteArray("[1216 09:00:00.000] six days ago\r\n"));
    write("Log2/telvane20261214.log", QByteArray("[1214 09:00:00.000] too old\r\n"));
    write("Log3/sockerr20261222.log", leak.toUtf8());
    write("pbxtype.ini", QByteArray("[system]\r\npbxtype=2\r\n"));
    write("lock.ini", QByteArray("10\r\n"));
    write("q5.ini", QByteArray("[q5]\nRequestKey=Rk9!x2\nTelKey=Tk8?y3\nMakerName=Maker\n"));

    const QString target = File("out/support.tar.gz");
    QDir().mkpath(File("out"));
    WhenModal<QFileDialog>([&](QFileDialog& d) {
        // Typed into the name box as an agent does: selectFile leaves the box alone once it has focus,
        // and whether it has focus yet depends on when the window manager activated the dialog.
        auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(target);
        static_cast<QDialog&>(d).accept();  // as the Save button does
    });
    MenuAction(m, "DiagnosticsAction")->trigger();
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_EQ(boxes.shown().back().text, QStringLiteral("诊断信息已保存：") + target);
    // Its logs hold whole numbers: the agent's alone.
    EXPECT_EQ(QFileInfo(target).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    QProcess list;
    list.start(QStringLiteral("tar"), {QStringLiteral("-tzf"), target});
    ASSERT_TRUE(list.waitForFinished());
    QStringList members;
    for (const QString& line :
         QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        if (!line.endsWith('/'))
            members << line.section('/', 1);
    members.sort();
    const QStringList expected{"Log2/telvane20261216.log",
                               "Log2/telvane20261222.log",
                               "Log3/sockerr20261222.log",
                               "config.ini",
                               "files.txt",
                               "lock.ini",
                               "pbxtype.ini",
                               "q5.ini-keys.txt",
                               "registry.txt",
                               "versions.txt"};
    EXPECT_EQ(members, expected);

    QTemporaryDir unpacked;
    QProcess extract;
    extract.start(QStringLiteral("tar"),
                  {QStringLiteral("-xzf"), target, QStringLiteral("-C"), unpacked.path()});
    ASSERT_TRUE(extract.waitForFinished());
    ASSERT_EQ(extract.exitCode(), 0);
    QMap<QString, QByteArray> content;
    QDirIterator it(unpacked.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        content[QDir(unpacked.path()).relativeFilePath(f.fileName()).section('/', 1)] = f.readAll();
    }
    const QByteArray secrets[] = {canary.toUtf8(),
                                  q5::MD5(canary).toLatin1(),
                                  q5::MD5(canary, 16).toLatin1(),
                                  cookie.toLatin1(),
                                  "Rk9!x2",
                                  "Tk8?y3",
                                  "Secret123"};
    for (auto i = content.cbegin(); i != content.cend(); ++i) {
        for (const QByteArray& secret : secrets) {
            EXPECT_FALSE(i.value().contains(secret))
                << i.key().toStdString() << " holds " << secret.toStdString();
        }
    }
    EXPECT_EQ(content.keys(), expected);

    EXPECT_TRUE(content.value("Log2/telvane20261222.log").contains("login ok"));
    EXPECT_EQ(content.value("q5.ini-keys.txt").count("RequestKey: set"), 1);
    EXPECT_TRUE(content.value("q5.ini-keys.txt").contains("TelKey: set"));
    EXPECT_TRUE(content.value("q5.ini-keys.txt").contains("CaFile: not set"));
    EXPECT_TRUE(content.value("registry.txt").contains("ProgID=TELVANE.TelvaneCtrl.1"));
    EXPECT_TRUE(content.value("versions.txt").contains("q5: V7.8.0 (package " Q5_PROJECT_VERSION ")"));
    EXPECT_TRUE(content.value("versions.txt").contains(QByteArray("Qt: ") + qVersion()));
    EXPECT_EQ(content.value("lock.ini"), QByteArray("10\r\n"));
    // Every file of the program folder with its size and SHA-256.
    const QByteArray lockSha = QCryptographicHash::hash("10\r\n", QCryptographicHash::Sha256).toHex();
    EXPECT_TRUE(content.value("files.txt").contains("4 " + lockSha + "  lock.ini"))
        << content.value("files.txt").toStdString();
}

}  // namespace

#include "WorkspaceDeskTest.moc"
