// The tabbed browser on the real engine against a loopback web server: every frame's navigations
// are reported, pages that open windows get tabs, closing pages close their own tab, history
// availability follows the active tab, and cookies are shared with the client's requests.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "CrmServer.h"
#include "TestCertificates.h"
#include "WorkspaceTestSupport.h"
#include "client/platform/Certificates.h"
#include "client/platform/QtHttpService.h"
#include "client/platform/Services.h"
#include "client/platform/Shell.h"
#include "client/workspace/CookieBridge.h"
#include "client/workspace/TabbedBrowser.h"

using q5::TabbedBrowser;
using q5::test::WaitUntil;

namespace {

// All three follow-up navigations start from onload, after the main document has loaded. The frame
// and the two windows use relative addresses, so they resolve against /home.html and come back to
// the same Site.
const char* kHome = R"(<html><body><h1>home</h1>
<iframe id="f" style="display:none" src="about:blank"></iframe>
<a id="blank" href="newtab.html" target="_blank">new</a>
<script>
window.onload = function () {
  document.getElementById('f').src = 'calling.php?Tel=5a6b&userid=7';
  document.getElementById('blank').click();
  window.open('popup.html');
};
</script></body></html>)";

// Two links of schemes the engine leaves to the desktop, each over half the page.
const char* kOutsideLinks = R"(<html><head><title>links</title></head><body style="margin:0">
<a href="mailto:agent@example.com" style="display:block;height:200px">mail</a>
<a href="tel:13912345678" style="display:block;height:200px">call</a></body></html>)";

// The 200 ms delay lets the opened window exist as a tab for a moment before the page closes
// itself.
const char* kPopup =
    R"(<html><body>popup<script>setTimeout(function () { window.close(); }, 200);</script></body></html>)";

// A small loopback site on its own thread.
class Site {
  public:
    Site() {
        server_.Get("/home.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kHome, "text/html");
        });
        server_.Get("/outside.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kOutsideLinks, "text/html");
        });
        server_.Get("/popup.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kPopup, "text/html");
        });
        server_.Get("/setcookie", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "Q5SESSID=fromhttp; Path=/");
            res.set_content("ok", "text/plain");
        });
        server_.Get("/pagecookie.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<html><body><script>document.cookie='PAGE=frompage; path=/';</script></body></html>",
                "text/html");
        });
        server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            cookies_.push_back(req.path + " " + req.get_header_value("Cookie"));
            res.set_content("<html><body>" + req.path + "</body></html>", "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~Site() {
        server_.stop();
        thread_.join();
    }
    QString Url(const char* path) const { return QString("http://127.0.0.1:%1%2").arg(port_).arg(path); }
    // "path cookie-header" of each request that reached the catch-all route.
    std::vector<std::string> Seen() const {
        std::lock_guard lock(mutex_);
        return cookies_;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> cookies_;
};

// Matches part of an entry, unlike QStringList::contains, which needs the whole string to be
// equal. The tests use this where the file name is enough and the Qt call where the full address
// matters.
bool Contains(const QStringList& list, const QString& needle) {
    for (const QString& s : list) {
        if (s.contains(needle)) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(WorkspaceBrowser, ReportsFrameNavigationsAndOpensWindowsAsTabs) {
    Site site;
    TabbedBrowser browser;
    browser.resize(800, 600);
    browser.show();
    QStringList seen;
    int closing = 0;
    QObject::connect(&browser, &TabbedBrowser::TabBeforeNavigate, [&](const QString& a) { seen << a; });
    // The browser reports the closing page and leaves the removal to this handler. CloseActiveTab
    // takes no tab, so the popup has to be in front at this moment; the checks on the remaining
    // tabs would fail if another one went instead.
    QObject::connect(&browser, &TabbedBrowser::TabWindowClosing, [&] {
        ++closing;
        browser.CloseActiveTab();
    });

    browser.NavigateHome(site.Url("/home.html"));
    ASSERT_TRUE(WaitUntil([&] { return Contains(seen, "popup.html") && Contains(seen, "newtab.html"); }))
        << seen.join('\n').toStdString();
    EXPECT_TRUE(Contains(seen, site.Url("/home.html")));
    // The hidden frame's navigation, with its full address.
    EXPECT_TRUE(seen.contains(site.Url("/calling.php?Tel=5a6b&userid=7"))) << seen.join('\n').toStdString();
    // The frame's navigation was reported too, but it belongs to the home page and adds no tab.
    EXPECT_EQ(browser.count(), 3);  // home, the target=_blank link, the opened window

    // The popup closes itself: its own tab goes, the others stay.
    ASSERT_TRUE(WaitUntil([&] { return closing == 1 && browser.count() == 2; }));
    bool newtabLeft = false;
    // Looks through the remaining tabs instead of assuming an index, since the link's page and the
    // popup may have opened in either order.
    for (int i = 0; i < browser.count(); ++i) {
        newtabLeft = newtabLeft || browser.viewAt(i)->url().toString().endsWith("newtab.html");
    }
    EXPECT_TRUE(newtabLeft);
    EXPECT_EQ(browser.homeView()->url().toString(), site.Url("/home.html"));
}

TEST(WorkspaceBrowser, BackAndForwardFollowTheActiveTab) {
    Site site;
    TabbedBrowser browser;
    // Each report is a command number with its new availability. The steps below tie 2 to going
    // back and 1 to going forward.
    std::vector<std::pair<int, bool>> states;
    QObject::connect(&browser, &TabbedBrowser::TabCommandStateChange,
                     [&](int command, bool enable) { states.emplace_back(command, enable); });
    int loads = 0;
    QObject::connect(browser.homeView(), &QWebEngineView::loadFinished, [&] { ++loads; });
    browser.NavigateHome(site.Url("/a"));
    // The first page must finish before the second navigation starts; otherwise /b could replace
    // the pending load and leave no history entry to go back to.
    ASSERT_TRUE(WaitUntil([&] { return loads == 1; }));
    browser.NavigateHome(site.Url("/b"));
    ASSERT_TRUE(WaitUntil([&] { return !states.empty() && states.back() == std::pair{2, true}; }));

    browser.GoBack();
    ASSERT_TRUE(WaitUntil([&] { return browser.homeView()->url().toString().endsWith("/a"); }));
    // The address change and the command reports are separate events, so seeing /a is not enough.
    // Three reports are expected by now: back on after /b, then forward on and back off after
    // GoBack.
    ASSERT_TRUE(WaitUntil([&] { return states.size() >= 3; }));
    EXPECT_NE(std::find(states.begin(), states.end(), std::pair{1, true}), states.end());
    EXPECT_EQ(states.back(), (std::pair{2, false}));

    // A fresh tab has no history: both commands go off while it is in front.
    states.clear();
    browser.OpenTab(site.Url("/c"));
    // The home tab stood at /a with /b ahead of it, so it could go forward but not back. Forward
    // is therefore the command that has to be reported off for the new tab.
    ASSERT_TRUE(WaitUntil([&] { return states.size() >= 1; }));
    EXPECT_EQ(states.back(), (std::pair{1, false}));
    browser.GoForward();  // nothing to go to; must not disturb the home tab
    browser.setCurrentIndex(0);
    // Read without waiting, so the report must be sent during the tab switch itself. Forward being
    // on again also proves that GoForward left the home tab at /a.
    EXPECT_EQ(states.back(), (std::pair{1, true}));
}

TEST(WorkspaceBrowser, HomeTabSurvivesCloseAndPagesShareCookiesWithRequests) {
    Site site;
    TabbedBrowser browser;
    QNetworkAccessManager nam;
    auto* jar = new QNetworkCookieJar(&nam);
    nam.setCookieJar(jar);
    // The bridge is declared after the browser and the manager, so it is destroyed before the
    // cookie store and the jar it was given.
    q5::CookieBridge bridge(browser.profile()->cookieStore(), jar);

    // A cookie the client's own request receives is sent by the pages.
    QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(site.Url("/setcookie"))));
    ASSERT_TRUE(WaitUntil([&] { return reply->isFinished(); }));
    reply->deleteLater();
    // The manager has put the reply's cookie into the jar; passing it to the bridge here carries
    // it to the browser before the page is requested.
    for (const QNetworkCookie& c : jar->cookiesForUrl(QUrl(site.Url("/")))) {
        bridge.FromHttp(c, false);
    }
    browser.NavigateHome(site.Url("/page1"));
    ASSERT_TRUE(WaitUntil([&] { return !site.Seen().empty(); }));
    // /setcookie has its own route and is not recorded, so the first entry is the page's request.
    // The exact match also shows that no other cookie was sent.
    EXPECT_EQ(site.Seen().front(), "/page1 Q5SESSID=fromhttp");

    // A cookie a page sets goes with the client's later requests.
    browser.OpenTab(site.Url("/pagecookie.html"));
    // In this direction the test passes nothing on by hand: the cookie has to travel from the page
    // through the browser's store into the jar, which takes event loop turns, so the jar is
    // polled.
    ASSERT_TRUE(WaitUntil([&] {
        for (const QNetworkCookie& c : jar->cookiesForUrl(QUrl(site.Url("/")))) {
            if (c.name() == "PAGE") {
                return true;
            }
        }
        return false;
    }));
    QNetworkReply* second = nam.get(QNetworkRequest(QUrl(site.Url("/figures"))));
    ASSERT_TRUE(WaitUntil([&] { return second->isFinished(); }));
    second->deleteLater();
    const std::string last = site.Seen().back();
    // The two cookies are searched for separately, because their order in the header does not
    // matter.
    EXPECT_NE(last.find("Q5SESSID=fromhttp"), std::string::npos) << last;
    EXPECT_NE(last.find("PAGE=frompage"), std::string::npos) << last;

    browser.setCurrentIndex(0);
    browser.CloseActiveTab();
    // Home and the cookie page are open, and closing the home tab must keep both. Its page is
    // emptied instead, through a load that finishes later, hence the wait.
    EXPECT_EQ(browser.count(), 2);
    ASSERT_TRUE(WaitUntil([&] { return browser.homeView()->url().toString() == "about:blank"; }));
}

TEST(WorkspaceBrowser, PrintPreviewRendersTheActivePageAndReturns) {
    Site site;
    TabbedBrowser browser;
    browser.resize(800, 600);
    browser.show();
    int loads = 0;
    QObject::connect(browser.homeView(), &QWebEngineView::loadFinished, [&] { ++loads; });
    browser.NavigateHome(site.Url("/printable"));
    ASSERT_TRUE(WaitUntil([&] { return loads == 1; }));
    bool previewed = false;
    // Has to be queued before the preview opens, because PrintPreviewDialog() returns after the
    // dialog has closed. The polling then runs from the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        // The preview asks for its pages while it opens; close it once it is up.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            // activeModalWidget() is null until the dialog is up; the cast then yields null as
            // well and the next tick tries again.
            if (auto* d = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
                previewed = true;
                timer->stop();
                timer->deleteLater();
                d->reject();
            }
        });
        timer->start(20);
    });
    browser.PrintPreviewDialog();
    EXPECT_TRUE(previewed);
}

// The browser shows an HTTPS page exactly when the client's web requests trust its certificate:
// one from the system's CAs or CaFile, for the page's host. The rest stays refused.
TEST(WorkspaceBrowser, HttpsPagesAreTrustedExactlyAsTheWebClientTrustsThem) {
    QTemporaryDir dir;
    q5::test::TestCertificates certs(dir.path());
    ASSERT_TRUE(certs.MakeCa());
    const QString loopback = QStringLiteral("IP:127.0.0.1");
    // `make` creates the key pair just before its case runs, and `certificate` names the files to
    // serve. Order matters: "CaFile not set" reuses the "good" certificate made by the case before
    // it, so that the client's trust is all that differs.
    struct Case {
        const char* name;
        std::function<bool()> make;
        const char* certificate;
        bool caFile;
        bool shown;
    } cases[] = {
        {"from CaFile", [&] { return certs.MakeServer(QStringLiteral("good"), loopback); }, "good", true,
         true},
        {"CaFile not set", [] { return true; }, "good", false, false},
        {"another host",
         [&] { return certs.MakeServer(QStringLiteral("wronghost"), QStringLiteral("DNS:crm.example.com")); },
         "wronghost", true, false},
        {"expired", [&] { return certs.MakeExpired(QStringLiteral("expired"), loopback); }, "expired", true,
         false},
        {"self-signed", [&] { return certs.MakeSelfSigned(QStringLiteral("self"), loopback); }, "self", true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        crm::CrmOptions o;
        o.https = true;
        o.certFile = certs.Pem(QString::fromLatin1(c.certificate)).toStdString();
        o.keyFile = certs.Key(QString::fromLatin1(c.certificate)).toStdString();
        crm::CrmServer crm(o);
        // An idle kept-alive connection occupies a server thread until it times out, so a short
        // timeout keeps the server's shutdown from delaying the next case.
        crm.http().set_keep_alive_timeout(1);
        ASSERT_TRUE(crm.Start(0));
        const QString page =
            QString::fromStdString(crm.BaseUrl()) + QStringLiteral("system/adminuser/faq2.html");

        // The web client as the main window makes it; it installs its trust for the browser.
        q5::HttpOptions options;
        options.extraCaFile = c.caFile ? certs.Pem(QStringLiteral("ca")) : QString();
        auto http = std::make_unique<q5::QtHttpService>(options);
        EXPECT_EQ(http->Get(page).ok, c.shown);
        // The client is gone before the browser starts, so the page load depends on the trust that
        // stays installed and not on a living client.
        http.reset();

        TabbedBrowser browser;
        // Empty means the load has not finished, which must be told apart from a finished load
        // that failed, the expected result of four cases.
        std::optional<bool> loaded;
        QObject::connect(browser.homeView(), &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
        browser.NavigateHome(page);
        ASSERT_TRUE(WaitUntil([&] { return loaded.has_value(); }));
        EXPECT_EQ(*loaded, c.shown);
        EXPECT_EQ(browser.homeView()->title() == QStringLiteral("初次使用"), c.shown)
            << browser.homeView()->title().toStdString();
        // A trusted page is requested twice, once by the client and once by the browser. A refused
        // certificate ends the TLS handshake before a request is sent, so the count stays 0.
        EXPECT_EQ(crm.RequestsTo("/system/adminuser/faq2.html").size(), c.shown ? 2u : 0u);
    }
    // The trust outlives the objects above, and the last case installed the test CA. This puts
    // back the system's CAs alone for whatever runs later in the process.
    q5::TrustSystemAndCaFile(QString());
}

// A link the engine leaves to the desktop (mailto:, tel:) goes to the desktop's opener through the
// shell, which starts it with the agent's umask rather than q5's; the page stays where it was.
TEST(WorkspaceBrowser, LinksOfOtherSchemesGoToTheDesktopThroughTheShell) {
    q5::RecordingShell shell;
    q5::SetServices({nullptr, &shell, nullptr, nullptr, nullptr});
    Site site;
    TabbedBrowser browser;
    browser.resize(800, 600);
    browser.show();
    QStringList seen;
    QObject::connect(&browser, &TabbedBrowser::TabBeforeNavigate, [&](const QString& a) { seen << a; });
    bool loaded = false;
    QObject::connect(browser.homeView(), &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    browser.NavigateHome(site.Url("/outside.html"));
    ASSERT_TRUE(WaitUntil([&] { return loaded; }));
    // Laid out where the clicks go.
    QString under;
    ASSERT_TRUE(WaitUntil([&] {
        browser.homeView()->page()->runJavaScript(QStringLiteral("document.elementFromPoint(50, 300).href"),
                                                  [&](const QVariant& v) { under = v.toString(); });
        return under == QStringLiteral("tel:13912345678");
    }));
    // A person's clicks: the engine follows such links only on a user's gesture.
    for (const int y : {100, 300}) {
        QTest::mouseClick(browser.homeView()->focusProxy(), Qt::LeftButton, {}, QPoint(50, y));
        const size_t clicked = y == 100 ? 1 : 2;
        ASSERT_TRUE(WaitUntil([&] { return shell.openedOutside.size() == clicked; })) << y;
    }
    EXPECT_EQ(shell.openedOutside, (std::vector<QString>{"mailto:agent@example.com", "tel:13912345678"}));
    EXPECT_TRUE(seen.contains("tel:13912345678")) << seen.join('\n').toStdString();
    EXPECT_EQ(browser.homeView()->url().toString(), site.Url("/outside.html"));
    EXPECT_EQ(browser.count(), 1);
    q5::SetServices({});
}
