/*
 * Runs the client's desktop and network adapters against real files, widgets, threads and sockets,
 * and checks what each accepts, refuses and reports. The folder and the CRM server come from the
 * SessionTest fixture, and Inflater is tested without either. Results that arrive later, through
 * the event loop or from another process, are awaited with PumpUntil. A test that needs pages of
 * its own creates the server itself, adds the pages, and only then starts it and asks for its
 * address.
 */
#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTranslator>
#include <algorithm>
#include <atomic>
#include <future>
#include <numeric>
#include <optional>
#include <thread>

#include "SessionFixture.h"
#include "base/qt/ProgramStart.h"
#include "client/platform/ControlHost.h"
#include "client/platform/Inflater.h"
#include "client/platform/MessageBoxes.h"
#include "client/platform/PictureButton.h"
#include "client/platform/ProgramFolder.h"
#include "client/platform/QtHostLoop.h"
#include "client/platform/QtHttpService.h"
#include "client/platform/Sound.h"

using namespace q5;
using namespace q5test;

namespace {
// Runs the event loop until done() holds or 5 s have passed. The condition is asked once more at
// the end, so one that comes true in the last round still counts. As done() is called repeatedly,
// it must not change what it looks at.
bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}
}  // namespace

class PlatformTest : public SessionTest {};

// The same script is refused while it lacks the execute permission and started once it has it, so
// the permission alone makes the difference between the first call and the last.
TEST_F(PlatformTest, ShellStartsOnlyProgramsOfTheProgramFolder) {
    const QString marker = File(QStringLiteral("started"));
    QFile script(File(QStringLiteral("upgrade")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The quotes keep the marker's path one word for sh, even if the folder's name has a space.
    script.write(QStringLiteral("#!/bin/sh\necho started > '%1'\n").arg(marker).toUtf8());
    // Closing puts the script's text on disk. Linux also refuses to execute a file that is still
    // open for writing.
    script.close();
    QtShell shell;
    EXPECT_FALSE(shell.StartProgram(QStringLiteral("upgrade")));  // not executable yet
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(shell.StartProgram(QStringLiteral("../upgrade")));
    EXPECT_FALSE(shell.StartProgram(QStringLiteral("missing")));
    ASSERT_TRUE(shell.StartProgram(QStringLiteral("upgrade")));
    // The script runs as a process of its own, so a successful start does not mean that the marker
    // is there yet.
    EXPECT_TRUE(PumpUntil([&] { return QFile::exists(marker); }));
    EXPECT_FALSE(shell.OpenUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(shell.OpenUrl(QStringLiteral("javascript:alert(1)")));
}

TEST_F(PlatformTest, AdapterMacIsUpperCaseHexPairsOrNothing) {
    const QString mac = SystemNetworkAdapters().FirstAdapterMac();
    // A machine may have no adapter to report, so an empty answer is accepted. An answer that is
    // given must be six pairs joined by hyphens: five pairs with a hyphen after them, then one
    // without.
    if (!mac.isEmpty()) {
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^([0-9A-F]{2}-){5}[0-9A-F]{2}$")).match(mac).hasMatch())
            << mac.toStdString();
    }
}

TEST_F(PlatformTest, HostLoopRunsPostedTasksOnTheUiThreadInOrderUntilShutdown) {
    QObject context;
    QtHostLoop loop(&context);
    // Atomic because a task run on the wrong thread would touch these while the test reads them,
    // and the test must be able to report that case.
    std::atomic<int> ran{0};
    std::atomic<bool> onUiThread{true};
    std::vector<int> order;  // UI thread only
    const auto ui = std::this_thread::get_id();
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            loop.Post([&, i] {
                // Once false it stays false, so a single task on a wrong thread is still seen
                // after all 100 have run.
                onUiThread = onUiThread && std::this_thread::get_id() == ui;
                order.push_back(i);
                ++ran;
            });
    });
    // The UI thread runs no events while it waits here. Post must therefore return without waiting
    // for its task, or neither thread would get any further.
    poster.join();
    EXPECT_TRUE(PumpUntil([&] { return ran == 100; }));
    EXPECT_TRUE(onUiThread);
    std::vector<int> posted(100);
    std::iota(posted.begin(), posted.end(), 0);
    EXPECT_EQ(order, posted) << "one thread's tasks run in the order it posted them";
    // The step of 1000 tells a late task from the first hundred: ran would be 1100 with one of the
    // two late tasks run and 2100 with both.
    loop.Post([&] { ran += 1000; });  // queued, then shut down before it runs
    loop.Shutdown();
    loop.Post([&] { ran += 1000; });
    // Gives a task that outlived the shutdown its chance to run before the count is checked.
    QApplication::processEvents();
    EXPECT_EQ(ran, 100);
}

// Without a created control the host has to answer every request with a failure instead of
// reaching for an object, and its error text has to name the class that was asked for.
TEST_F(PlatformTest, ControlHostReportsAClassThatIsNotRegistered) {
    QWidget owner;
    ControlHost host(&owner);
    EXPECT_FALSE(host.Create(QStringLiteral("{3D261195-B778-428E-93AF-BF724D32F53B}"),
                             QStringLiteral("TELVANE.TelvaneCtrl.1")));
    EXPECT_FALSE(host.isCreated());
    EXPECT_TRUE(host.errorText().contains(QStringLiteral("3D261195"))) << host.errorText().toStdString();
    // Starts as true, so the false checked after GetProperty must have been written by it.
    bool ok = true;
    EXPECT_FALSE(host.GetProperty(3, &ok).isValid());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(host.PutProperty(3, QStringLiteral("127.0.0.1")));
    host.Call(13, {QStringLiteral("8001,a"), QString()}, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(PlatformTest, PictureButtonIsAKeyboardPushButtonWithItsPictures) {
    QWidget form;
    PictureButton button(QStringLiteral("dail"), QStringLiteral("拨号"), &form);
    form.show();
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    // The mouse pointer may happen to lie over the form when it opens, so the expected picture
    // depends on the hover state: the bare key when hovered, the key with _1 otherwise.
    EXPECT_EQ(button.currentImageKey(),
              button.isHovered() ? QStringLiteral("dail") : QStringLiteral("dail_1"));
    EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Space);
    QTest::keyClick(&button, Qt::Key_Return);
    // Both keys must count, one click for Space and one for Return.
    EXPECT_TRUE(PumpUntil([&] { return clicks == 2; }));
    button.setEnabled(false);
    EXPECT_EQ(button.currentImageKey(), QStringLiteral("dail_2"));
    // A disabled button ignores the key: the count is still 2 when it is checked after the button
    // is enabled again.
    QTest::keyClick(&button, Qt::Key_Return);
    button.setEnabled(true);
    EXPECT_EQ(button.currentImageKey(),
              button.isHovered() ? QStringLiteral("dail") : QStringLiteral("dail_1"));
    EXPECT_EQ(clicks, 2);
    // A key without a greyed picture keeps its normal one while disabled.
    PictureButton idle(QStringLiteral("idle"), QStringLiteral("示闲"), &form);
    idle.setEnabled(false);
    EXPECT_EQ(idle.currentImageKey(), QStringLiteral("idle_1"));
    // An unknown key gives a null image rather than an error, so a caller can test for it.
    EXPECT_FALSE(ImageByKey(QStringLiteral("bgimg")).isNull());
    EXPECT_TRUE(ImageByKey(QStringLiteral("no-such-key")).isNull());
}

TEST_F(PlatformTest, CookiesOfWebAnswersAreKeptSentAndReported) {
    StartCrm();
    QtHttpService http;
    std::vector<std::pair<QString, bool>> reported;
    // Guards the list of reports, so the test does not depend on the thread on which the observer
    // is called.
    std::mutex m;
    http.SetCookieObserver([&](const QNetworkCookie& c, bool removed) {
        std::lock_guard lock(m);
        reported.emplace_back(QString::fromUtf8(c.name()), removed);
    });
    const QString base = QString::fromStdString(crm->BaseUrl());
    // Registering a code starts a session at the server: its cookie goes with the next request.
    EXPECT_EQ(http.OpenUrl(base + QStringLiteral("inc/validate2.php?action=set&key=bad&code=1234")),
              QStringLiteral("error"));
    // A refused key leaves no cookie, so the one found further down must come from the accepted
    // request.
    ASSERT_TRUE(http.cookieJar()->cookiesForUrl(QUrl(base)).isEmpty());
    // The server accepts the key only if it is the scrambled text that ends in the same code as
    // the address gives, here 1234.
    const std::string goodKey =
        crm::CrmServer::ScrambleHex("101112" + crm->options().requestKey + "1234", crm->options().requestKey);
    EXPECT_EQ(http.OpenUrl(base + QStringLiteral("inc/validate2.php?action=set&key=%1&code=1234")
                                      .arg(QString::fromStdString(goodKey))),
              QStringLiteral("ok"));
    const auto cookies = http.cookieJar()->cookiesForUrl(QUrl(base));
    ASSERT_EQ(cookies.size(), 1);
    EXPECT_EQ(cookies[0].name(), QByteArray("Q5SESSID"));
    // Only the request matters here: the server's record of it shows whether the cookie was sent
    // along.
    http.OpenUrl(base + QStringLiteral("upgrade/q5.php"));
    EXPECT_NE(crm->Requests().back().cookie.find("Q5SESSID="), std::string::npos);
    {
        // The lock ends with this block. Were it held across insertCookie below, an observer
        // called from there would wait forever for a mutex this thread already has.
        std::lock_guard lock(m);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0], std::make_pair(QStringLiteral("Q5SESSID"), false));
    }
    // The browser's own writes (from the UI thread) are not echoed back.
    QNetworkCookie browser("fromBrowser", "1");
    browser.setDomain(QStringLiteral("127.0.0.1"));
    browser.setPath(QStringLiteral("/"));
    EXPECT_TRUE(http.cookieJar()->insertCookie(browser));
    std::lock_guard lock(m);
    EXPECT_EQ(reported.size(), 1u);
}

// The observer is told with the jar free: what it hands the cookie to (the browser's store, on the UI
// thread) may read the jar before the observer returns.
TEST_F(PlatformTest, TheCookieObserverMayHaveTheJarReadWhileItIsTold) {
    StartCrm();
    QtHttpService http;
    const QString base = QString::fromStdString(crm->BaseUrl());
    // Lives outside the observer, so a reader still waiting for the jar when the observer gives up
    // can finish afterwards and be joined.
    std::thread reader;
    std::optional<bool> seenByReader;  // empty: the reader did not get the jar within 5 s
    http.SetCookieObserver([&](const QNetworkCookie& told, bool) {
        // The promise moves into the thread, because the observer may return before the reader has
        // answered and would take a local promise with it.
        std::promise<bool> read;
        std::future<bool> answer = read.get_future();
        // The test counts on one report. A second one would assign to a thread that is still
        // joinable, which ends the program.
        reader = std::thread([&http, &base, &told, read = std::move(read)]() mutable {
            const auto cookies = http.cookieJar()->cookiesForUrl(QUrl(base));
            read.set_value(std::any_of(cookies.begin(), cookies.end(),
                                       [&](const QNetworkCookie& c) { return c.name() == told.name(); }));
        });
        // The wait has a limit so that a locked jar shows as a failed check and not as a hang. The
        // future of a promise does not block when it is destroyed, so the observer really returns
        // after 5 s.
        if (answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
            seenByReader = answer.get();
    });
    const std::string key =
        crm::CrmServer::ScrambleHex("101112" + crm->options().requestKey + "1234", crm->options().requestKey);
    EXPECT_EQ(http.OpenUrl(base + QStringLiteral("inc/validate2.php?action=set&key=%1&code=1234")
                                      .arg(QString::fromStdString(key))),
              QStringLiteral("ok"));
    ASSERT_TRUE(reader.joinable()) << "the session cookie was not reported";
    reader.join();
    // The observer refers to locals declared after the service, which are destroyed before it, so
    // it is taken out first.
    http.SetCookieObserver({});
    ASSERT_TRUE(seenByReader.has_value()) << "the jar stayed locked while its observer was told";
    EXPECT_TRUE(*seenByReader) << "the reported cookie is in the jar when the observer hears of it";
}

// The names are judged part by part. "Bmp/../../x" steps into Bmp, back out and then above the
// folder, so it is refused, while "..b" is an ordinary name that only begins with two dots. An
// empty name and one ending in a slash name no file.
TEST_F(PlatformTest, NamesBelowTheProgramFolder) {
    struct Case {
        const char* name;
        bool below;
    } cases[] = {{"Bmp/beep.wav", true}, {"beep.wav", true}, {"/etc/passwd", false}, {"../beep.wav", false},
                 {"Bmp/../../x", false}, {"", false},        {"Bmp/", false},        {"a/..b/c.wav", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsBelowProgramFolder(QString::fromLatin1(c.name)), c.below) << c.name;
    DesktopSound sound;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Bmp")));
    QFile wav(File(QStringLiteral("Bmp/beep.wav")));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    // Four bytes are no playable sound: the true expected from Play says that the file was found
    // and accepted, not that it was heard.
    wav.write("RIFF");
    wav.close();
    EXPECT_TRUE(sound.Play(QStringLiteral("Bmp/beep.wav")));
    EXPECT_FALSE(sound.Play(QStringLiteral("Bmp/missing.wav")));
    EXPECT_FALSE(sound.Play(QStringLiteral("../config.ini")));
}

// The time limit runs from the start of the request and is not renewed by each byte that arrives.
TEST_F(PlatformTest, TheTimeOutCoversTheWholeRequest) {
    crm = std::make_unique<crm::CrmServer>();
    // A byte every 50 ms: each gap is short, the whole answer takes 1 s.
    crm->http().Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        // Shared, because the provider is called again and again after the handler has returned,
        // and the count must last as long as the provider.
        auto sent = std::make_shared<int>(0);
        res.set_chunked_content_provider("text/plain", [sent](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Calls 1 to 20 see the counts 0 to 19 and send one byte each. Call 21 sees 20 and
            // ends the answer, after about 21 times 50 ms.
            if ((*sent)++ == 20) {
                sink.done();
                return true;
            }
            return sink.write("x", 1);
        });
    });
    ASSERT_TRUE(crm->Start(0));
    HttpOptions options;
    options.timeoutMs = 400;
    QtHttpService http(options);
    // Some bytes have arrived by 400 ms, yet the body must be empty: a part of an answer is not
    // handed out as if it were one.
    const HttpResult r = http.Get(QString::fromStdString(crm->BaseUrl()) + QStringLiteral("trickle"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_FALSE(http.StillExecuting());
    // The same page with enough time gives all 20 bytes, which shows that the first request failed
    // for its time limit and not for the page.
    options.timeoutMs = 10000;
    QtHttpService patient(options);
    const HttpResult whole = patient.Get(QString::fromStdString(crm->BaseUrl()) + QStringLiteral("trickle"));
    EXPECT_TRUE(whole.ok) << whole.error.toStdString();
    EXPECT_EQ(whole.body, QString(20, QLatin1Char('x')));
}

// A compressed answer is inflated as it arrives, in whatever pieces the network hands over, and
// never past the limit the caller gives.
TEST(Inflater, InflatesPieceByPieceUpToTheLimitAndRefusesWhatIsNoStream) {
    // 60000 bytes, well below the limit of 1048576 that most cases give and far above the 1000 of
    // the third, whose output must stop in the middle of a repeated "ok ".
    const QByteArray text = QByteArray("ok ").repeated(20000);
    const QByteArray zlib = qCompress(text).mid(4);  // qCompress puts the length in front
    struct Case {
        const char* name;
        QByteArray input;
        qsizetype piece;
        qsizetype limit;
        Inflater::Result last;
        QByteArray inflated;
    } cases[] = {
        {"whole", zlib, zlib.size(), 1 << 20, Inflater::Result::Ended, text},
        {"byte by byte", zlib, 1, 1 << 20, Inflater::Result::Ended, text},
        {"beyond the limit", zlib, zlib.size(), 1000, Inflater::Result::Full, text.left(1000)},
        {"no stream", QByteArray("<html>plain</html>"), 64, 1 << 20, Inflater::Result::Corrupt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inflater inflater;
        QByteArray out;
        Inflater::Result r = Inflater::Result::More;
        // Feeding goes on only while the inflater asks for more, so Ended, Full and Corrupt each
        // stop it. The last piece is cut to what is left: the 18 bytes of the HTML case go in as
        // one piece of 18, not 64.
        for (qsizetype at = 0; at < c.input.size() && r == Inflater::Result::More; at += c.piece)
            r = inflater.Feed(QByteArrayView(c.input).sliced(at, std::min(c.piece, c.input.size() - at)),
                              &out, c.limit);
        EXPECT_EQ(r, c.last);
        EXPECT_EQ(out, c.inflated);
    }
}

// Each page holds the same word. The third names no charset, and its bytes must then be read as
// UTF-8.
TEST_F(PlatformTest, AnswersAreDecodedByTheirCharset) {
    crm = std::make_unique<crm::CrmServer>();
    struct Page {
        const char* path;
        std::string bytes;
        const char* type;
    } pages[] = {{"/gbk", "\xb4\xed\xce\xf3", "text/plain; charset=GBK"},
                 {"/utf8", "\xe9\x94\x99\xe8\xaf\xaf", "text/plain; charset=utf-8"},
                 {"/plain", "\xe9\x94\x99\xe8\xaf\xaf", "text/plain"}};
    // Each handler keeps its own copy of the page, since the server belongs to the fixture and
    // outlives this test's table.
    for (const Page& p : pages)
        crm->http().Get(p.path, [p](const httplib::Request&, httplib::Response& res) {
            res.set_content(p.bytes, p.type);
        });
    ASSERT_TRUE(crm->Start(0));
    QtHttpService http;
    // The base address ends in a slash and the paths begin with one, so one of the two is dropped.
    for (const Page& p : pages)
        EXPECT_EQ(
            http.OpenUrl(QString::fromStdString(crm->BaseUrl()).chopped(1) + QString::fromLatin1(p.path)),
            QStringLiteral("错误"))
            << p.path;
}

// The real message box: a server's answer shows as the text it is, a long one scrolls inside a box
// that fits the screen, and with Qt's Chinese texts installed the standard buttons read 确定/取消.
TEST_F(PlatformTest, MessageBoxesShowPlainTextThatFitsTheScreenWithChineseButtons) {
    // Installed for the whole application, so it has to be taken out again at the end or later
    // tests would see Chinese buttons.
    QTranslator* chinese = base::InstallQtTranslation(*qApp);
    ASSERT_NE(chinese, nullptr) << "qtbase_zh_CN.qm missing (package qt6-translations-l10n)";
    QString longAnswer;
    for (int i = 0; i < 300; ++i)
        longAnswer += QStringLiteral("<p>line %1 of a long answer</p>\n").arg(i);
    struct Case {
        QString text;
        MsgButtons buttons;
        bool scrolls;
    };
    const Case cases[] = {
        {QStringLiteral("<h1>Error</h1><b>bad</b>"), MsgButtons::Ok, false},
        {longAnswer, MsgButtons::OkCancel, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(30).toStdString());
        // The checks sit in a callback. Without this flag a box that never appeared would leave
        // them unrun and unnoticed.
        bool seen = false;
        // Has to be set up before Show, which returns only when the box has been closed.
        OnNextModalWidget([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return false;
            seen = true;
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_EQ(label->text(), c.text);
            EXPECT_EQ(box->findChild<QScrollArea*>() != nullptr, c.scrolls);
            const QRect screen = box->screen()->availableGeometry();
            EXPECT_LE(box->frameGeometry().height(), screen.height());
            EXPECT_LE(box->frameGeometry().width(), screen.width());
            EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
            if (c.buttons == MsgButtons::OkCancel) {
                EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
            }
            // Closes the box and so lets Show return. The result expected below is Ok because this
            // button was pressed.
            box->button(QMessageBox::Ok)->click();
            return true;
        });
        QtMessageBoxes real;
        EXPECT_EQ(real.Show({c.text, QStringLiteral("登录错误"), MsgIcon::Error, c.buttons}), MsgResult::Ok);
        EXPECT_TRUE(seen);
    }
    QCoreApplication::removeTranslator(chinese);
    delete chinese;
}

// Pictures keep their shape in buttons of another shape: drawn scaled to fit and centred.
TEST_F(PlatformTest, PictureButtonsKeepTheAspectOfTheirPictures) {
    struct Case {
        const char* key;
        QSize button;
    };
    const Case cases[] = {
        {"down", {26, 26}}, {"dail_1", {70, 70}}, {"hide", {120, 30}}, {"dail_1", {61, 26}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in " + std::to_string(c.button.width()) + "x" +
                     std::to_string(c.button.height()));
        const QSize picture = ImageByKey(QString::fromLatin1(c.key)).size();
        ASSERT_FALSE(picture.isEmpty());
        PictureButton button;
        button.ShowImage(QString::fromLatin1(c.key));
        // A focus mark would be counted as part of the picture and spoil its measured size.
        button.setFocusPolicy(Qt::NoFocus);
        button.resize(c.button);
        QImage shot(c.button, QImage::Format_ARGB32_Premultiplied);
        // On a transparent ground, whatever has any opacity afterwards was painted by the button.
        shot.fill(Qt::transparent);
        button.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);  // the picture only
        // Grows to the smallest rectangle that holds every painted pixel.
        QRect drawn;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qAlpha(shot.pixel(x, y)) > 0)
                    drawn |= QRect(x, y, 1, 1);
        ASSERT_FALSE(drawn.isEmpty());
        // Drawn sizes are whole pixels, so the proportion is compared with a margin of 12 percent:
        // for a picture twice as wide as high, 1.76 to 2.24 passes.
        const double want = double(picture.width()) / picture.height();
        EXPECT_NEAR(double(drawn.width()) / drawn.height(), want, want * 0.12);
        // Rectangle centres are whole numbers, so the margin of 1.5 allows one pixel of rounding:
        // a 61x26 button has its centre at 30, 12, and x from 29 to 31 passes.
        EXPECT_NEAR(drawn.center().x(), QRect(QPoint(), c.button).center().x(), 1.5);
        EXPECT_NEAR(drawn.center().y(), QRect(QPoint(), c.button).center().y(), 1.5);
    }
    // The picture itself is square, so its 26x26 case above also covers a button of the picture's
    // own shape.
    EXPECT_EQ(ImageByKey(QStringLiteral("down")).width(), ImageByKey(QStringLiteral("down")).height());
}
