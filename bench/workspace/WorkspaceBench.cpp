// workspace-bench: measures the agent workspace against the stand-in CTI server and CRM on loopback.
//
//   workspace-bench              runs the children below and prints the figures
//   workspace-bench --startup    one start: process start -> login dialog shown, login click -> home
//                                page loaded, then five screen pops and the memory in use
//   workspace-bench --latency N  N inbound calls: CTI server sends SVR_MT_CALLOFFERING -> CRM receives
//                                the openCTI.php request
//   workspace-bench --sip-answer N  N inbound calls with the SIP back-end, a real baresip as the
//                                customer: a mouse click on 接听 -> the 200 OK as the customer's
//                                baresip reports it (CALL_ESTABLISHED); p50 and p99
//   workspace-bench --slow-crm   a CRM that takes 15 s to answer: how long a click on the softphone
//                                bar waits while the minute's figures request runs, beside the same
//                                click while the figures are fetched by a request that blocks (as
//                                the window used to)
//
// Each run is its own process with its own temp program folder, so start-up is measured cold.

#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CrmServer.h"
#include "WorkspacePages.h"
#include "client/platform/BrowserComposition.h"
#include "client/platform/Clock.h"
#include "client/platform/MessageBoxes.h"
#include "client/platform/NetworkAdapters.h"
#include "client/platform/ProgramFolder.h"
#include "client/platform/Services.h"
#include "client/platform/Shell.h"
#include "client/platform/Sound.h"
#include "client/session/ClientSettings.h"
#include "client/session/MainWindowLink.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/session/frmLogin.h"
#include "client/workspace/TabbedBrowser.h"
#include "client/workspace/WorkspaceRules.h"
#include "client/workspace/frmMain.h"
#include "component/Activation.h"
#include "component/Module.h"
#include "sim/cti/CtiServer.h"
#include "sim/sip/SipPeer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Milliseconds since this process was started by the kernel.
double MsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) {
        rest >> field;
    }
    const double startTicks = std::stod(field);
    std::ifstream uptimeFile("/proc/uptime");
    double uptime = 0;
    uptimeFile >> uptime;
    return (uptime - startTicks / sysconf(_SC_CLK_TCK)) * 1000.0;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A part of the main window by its form name, as the desktop finds it; the bench ends where the
// window has none.
template <class T>
T& Part(const char* name) {
    T* part = frmMain::instance()->findChild<T*>(QString::fromLatin1(name));
    if (!part) {
        std::fprintf(stderr, "the main window has no %s\n", name);
        std::abort();
    }
    return *part;
}

long StatusKb(const std::string& path, const std::string& key) {
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(key.size()));
        }
    }
    return 0;
}

// Resident memory of this process and every process below it (the browser's helpers).
long TreeRssKb(pid_t root) {
    long total = StatusKb("/proc/" + std::to_string(root) + "/status", "VmRSS:");
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid) {
            continue;
        }
        const long ppid = StatusKb("/proc/" + std::to_string(pid) + "/status", "PPid:");
        if (ppid == root) {
            total += TreeRssKb(pid);
        }
    }
    return total;
}

// The workstation signed in against its own stand-in servers.
bool RegisterModule(const char* path) {
    void* module = nullptr;
    void* entry = nullptr;
    std::string error;
    if (com::LoadModule(path, &module, &error) != com::S_OK ||
        com::ModuleEntry(module, com::kDllRegisterServer, &entry, &error) != com::S_OK ||
        reinterpret_cast<com::DllRegisterServerFn>(entry)() != com::S_OK) {
        std::fprintf(stderr, "cannot register %s: %s\n", path, error.c_str());
        return false;
    }
    return true;
}

class Bench {
  public:
    // sip: the SIP back-end instead of the CTI server, with a real baresip as the customer.
    bool SetUp(bool sip = false) {
        if (!dir_.isValid()) {
            return false;
        }
        qputenv("Q5_PROGRAM_DIR", dir_.path().toUtf8());
        qputenv("Q5_REGISTRY", (dir_.path() + "/registry.ini").toUtf8());
        q5::SetServices({&boxes_, &shell_, &clock_, &sound_, &adapters_});
        q5::SetMainWindowFactory([] { return new frmMain; });
        q5::settings() = q5::DefaultClientSettings();
        q5::settings().makerSiteUrl = QStringLiteral("http://127.0.0.1:9/maker");
        if (!RegisterModule(Q5_TELVANE_MODULE) || (sip && !UseSip())) {
            return false;
        }
        cti_ = std::make_unique<q5::sim::CtiServer>();
        crm_ = std::make_unique<crm::CrmServer>();
        crm_->http().new_task_queue = [] { return new httplib::ThreadPool(64); };
        crm_->AddAccount({"agent01", "Secret123", "ok"});
        crm_->SetOtherDtm("gsTelHide=1\r\ngsWx=9");
        crm::SetScreenPopObserver(*crm_, [this] {
            popAt_.store(Clock::now().time_since_epoch().count());
            ++pops_;
        });
        if (!cti_->Start(0).ok || !crm_->Start(0)) {
            return false;
        }
        return q5::WriteConfigFile(dir_.path() + "/config.ini",
                                   {"127.0.0.1", std::to_string(cti_->Port()), "8001", "agent01", "127.0.0.1",
                                    std::to_string(crm_->port()), "http"});
    }

    // Main's steps up to the dialog on screen; returns false on failure.
    bool ShowLogin() {
        q5::session().gsVersion = QString::fromLatin1(q5::kClientVersion);
        q5::ReadConfigIni(q5::ProgramFolder() + "config.ini");
        login_ = std::make_unique<frmLogin>();
        login_->show();
        return WaitUntil([&] { return login_->windowHandle() && login_->windowHandle()->isExposed(); });
    }

    bool SignIn() {
        login_->txtaccount->setText("agent01");
        login_->txtuserpwd->setText("Secret123");
        login_->txtcode->setText(login_->lblcode->text());
        login_->Piclogin->click();
        if (!login_->keepsRunning()) {
            return false;
        }
        login_.reset();
        frmMain::instance()->activateWindow();
        return WaitUntil([] {
                   QWebEngineView* home = Part<q5::TabbedBrowser>("TABWeb1").homeView();
                   return home->title() == QStringLiteral("系统主页");
               }) &&
               WaitUntil([] { return frmMain::instance()->phone().isCtiLogin(); });
    }

    // One inbound call from offer to the CRM's screen-pop request; the call then ends.
    double OnePop(bool closeTab) {
        const frmMain& m = *frmMain::instance();
        q5::TabbedBrowser& browser = Part<q5::TabbedBrowser>("TABWeb1");
        const int before = pops_.load();
        const int tabs = browser.count();
        const auto t0 = Clock::now();
        cti_->OfferCall("013912345678", "0212345678");
        if (!WaitUntil([&] { return pops_.load() > before; })) {
            return -1;
        }
        const double ms = Ms(Clock::duration(popAt_.load()) - t0.time_since_epoch());
        WaitUntil([&] { return browser.count() > tabs; });
        QWebEngineView* pop = browser.viewAt(browser.count() - 1);
        WaitUntil([&] { return pop->title() == QStringLiteral("来电弹屏"); });
        cti_->EndCall();
        WaitUntil([&] { return !m.phone().isLineBusy(); });
        if (closeTab) {
            browser.CloseActiveTab();
        }
        return ms;
    }

    // One inbound call from the customer's baresip, answered with a mouse click on 接听: the time
    // from the click to the 200 OK at the customer; the agent then hangs up. -1 on failure.
    double AnswerByClick() {
        const frmMain& m = *frmMain::instance();
        QAbstractButton* answer = &Part<QAbstractButton>("AnswerButton");
        customer_->Send("dial", agentUri_);
        if (!WaitUntil([&] { return answer->isEnabled(); })) {
            return -1;
        }
        const QPointF centre = QRectF(answer->rect()).center();
        const auto clicked = Clock::now();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, centre, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(answer, &click);
        }
        if (customer_->Take("CALL_ESTABLISHED", std::chrono::seconds(20)).isEmpty()) {
            return -1;
        }
        const double ms = Ms(Clock::now() - clicked);
        WaitUntil([&] { return m.phone().callSeconds() > 0; });
        Part<QAbstractButton>("Picture6").click();
        const bool ended = WaitUntil([&] {
                               return !customer_->Take("CALL_CLOSED", std::chrono::milliseconds(0)).isEmpty();
                           }) &&
                           WaitUntil([&] { return !m.phone().isLineBusy(); });
        Part<q5::TabbedBrowser>("TABWeb1").CloseActiveTab();  // the call's screen pop
        return ended ? ms : -1;
    }

    // The CRM now answers every request after slowMs.
    void SlowCrm(int slowMs) { crm_->SetSlowMs(slowMs); }
    size_t FiguresRequests() const { return crm_->RequestsTo("/system/getInitInfo.php").size(); }

    void TearDown() {
        if (frmMain* m = frmMain::instance()) {
            q5::session().gsBaseUrl.clear();
            delete m;
        }
        crm_->Stop();
        cti_->Stop();
    }

  private:
    // pbxtype.ini and q5.ini [sip] for the SIP back-end on loopback, and the customer's telephone.
    bool UseSip() {
        if (!RegisterModule(Q5SIP_MODULE)) {
            return false;
        }
        qputenv("XDG_STATE_HOME", (dir_.path() + "/state").toUtf8());
        customer_ = std::make_unique<sipsim::SipPeer>((dir_.path() + "/customer").toStdString(),
                                                      "13912345678", "Zhang San");
        const int agentPort = sipsim::FreeSipPort();
        agentUri_ = "sip:8001@127.0.0.1:" + std::to_string(agentPort);
        auto write = [&](const char* name, const QString& text) {
            QFile f(dir_.path() + "/" + name);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) > 0;
        };
        return customer_->Port() > 0 && agentPort > 0 &&
               write(
                   "pbxtype.ini",
                   QStringLiteral(
                       "[system]\r\npbxtype=0\r\nhostedclsid={6F0C2B1E-8A4D-4E57-9B3C-2D7E5A1F4C88}\r\n")) &&
               write("q5.ini",
                     QStringLiteral("[sip]\r\nListen=127.0.0.1:%1\r\nDomain=127.0.0.1:%2\r\n"
                                    "NetInterface=127.0.0.1\r\nAudioPlayer=%3\r\nAudioSource=%3\r\n")
                         .arg(agentPort)
                         .arg(customer_->Port())
                         .arg(QString::fromLatin1(sipsim::kSilentAudio)));
    }

    QTemporaryDir dir_;
    q5::ScriptedMessageBoxes boxes_;
    q5::RecordingShell shell_;
    q5::SystemClock clock_;
    q5::RecordingSound sound_;
    q5::FixedNetworkAdapters adapters_{"00-1A-2B-3C-4D-5E"};
    std::unique_ptr<q5::sim::CtiServer> cti_;
    std::unique_ptr<crm::CrmServer> crm_;
    std::unique_ptr<frmLogin> login_;
    std::unique_ptr<sipsim::SipPeer> customer_;
    std::string agentUri_;
    std::atomic<Clock::rep> popAt_{0};
    std::atomic<int> pops_{0};
};

// Mouse clicks on button, posted by another thread every spacingMs (the first after half of it), as
// an agent clicks whether or not the window is busy; work runs meanwhile. Returns each click's wait
// from its post until the button handled it, in ms.
std::vector<double> ClicksDuring(QAbstractButton* button, int clicks, int spacingMs,
                                 const std::function<void()>& work) {
    std::vector<Clock::time_point> handled;
    const QMetaObject::Connection counting =
        QObject::connect(button, &QAbstractButton::clicked, button, [&] { handled.push_back(Clock::now()); });
    std::vector<Clock::time_point> posted(clicks);
    const auto start = Clock::now();
    std::thread poster([&] {
        const QPointF centre = QRectF(button->rect()).center();
        for (int i = 0; i < clicks; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(spacingMs * i + spacingMs / 2));
            posted[i] = Clock::now();
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QCoreApplication::postEvent(button, new QMouseEvent(type, centre, centre, Qt::LeftButton,
                                                                    Qt::LeftButton, Qt::NoModifier));
            }
        }
    });
    work();
    WaitUntil([&] { return handled.size() >= static_cast<size_t>(clicks); }, 4 * spacingMs * clicks);
    poster.join();
    QObject::disconnect(counting);
    std::vector<double> waits;
    for (size_t i = 0; i < handled.size() && i < posted.size(); ++i) {
        waits.push_back(Ms(handled[i] - posted[i]));
    }
    return waits;
}

// Clicks on the keypad opener while the figures request waits on a CRM that answers after 15 s:
// with the request made as the window makes it, then behind a blocking request of the same address.
int MeasureSlowCrm(Bench& bench) {
    constexpr int kSlowMs = 15000;
    frmMain& m = *frmMain::instance();
    bench.SlowCrm(kSlowMs);
    const size_t asked = bench.FiguresRequests();
    QAbstractButton* opener = &Part<QAbstractButton>("Picture2_1");
    const auto now = ClicksDuring(opener, 5, 2000, [&] { m.RefreshFigures(); });
    if (!WaitUntil([&] { return !m.http().StillExecuting(); }, 2 * kSlowMs)) {
        return 5;
    }
    const auto blocking = ClicksDuring(opener, 5, 2000, [&] {
        m.http().Get(q5::workspace::FiguresUrl(q5::session().gsBaseUrl));  // as the window used to
    });
    for (double v : now) {
        std::printf("now %.1f\n", v);
    }
    for (double v : blocking) {
        std::printf("blocking %.1f\n", v);
    }
    std::printf("requests %zu\n", bench.FiguresRequests() - asked);
    return 0;
}

// A child run's engine: no sandbox or GPU as root, offscreen without a display.
void PrepareEngine() {
    q5::PrepareBrowserComposition();
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// Clicks on 接听 with the SIP back-end, each to the 200 OK at the customer; p50 and p99.
int RunSipAnswer(int argc, char** argv, int calls) {
    PrepareEngine();
    QApplication app(argc, argv);
    Bench bench;
    if (!bench.SetUp(true) || !bench.ShowLogin() || !bench.SignIn()) {
        std::fprintf(stderr, "the SIP back-end did not sign in\n");
        return 2;
    }
    std::vector<double> ms;
    for (int i = 0; i <= calls; ++i) {
        const double v = bench.AnswerByClick();
        if (v < 0) {
            std::fprintf(stderr, "call %d was not answered\n", i);
            return 3;
        }
        if (i > 0) {
            ms.push_back(v);  // the first call also starts the pop's renderer
        }
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&](double p) { return ms[std::min(ms.size() - 1, static_cast<size_t>(p * ms.size()))]; };
    std::printf("click on 接听 -> 200 OK at the customer, %zu calls: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                ms.size(), at(0.5), at(0.99), ms.back());
    std::fflush(stdout);
    bench.TearDown();
    return 0;
}

int RunChild(int argc, char** argv, bool latency, int calls, bool slowCrm = false) {
    const double startedMsAgo = MsSinceProcessStart();
    const auto t0 = Clock::now();
    PrepareEngine();
    QApplication app(argc, argv);
    Bench bench;
    if (!bench.SetUp()) {
        return 2;
    }
    if (!bench.ShowLogin()) {
        return 3;
    }
    const double shownMs = startedMsAgo + Ms(Clock::now() - t0);
    const auto click = Clock::now();
    if (!bench.SignIn()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 4;
    }
    const double homeMs = Ms(Clock::now() - click);
    if (slowCrm) {
        const int result = MeasureSlowCrm(bench);
        std::fflush(stdout);
        bench.TearDown();
        return result;
    }
    if (latency) {
        std::vector<double> ms;
        bench.OnePop(true);  // the first renderer start is part of start-up, not of a pop
        for (int i = 0; i < calls; ++i) {
            ms.push_back(bench.OnePop(true));
            QThread::msleep(100);
        }
        for (double v : ms) {
            std::printf("pop %.1f\n", v);
        }
    } else {
        for (int i = 0; i < 5; ++i) {
            bench.OnePop(false);
        }
        std::printf("startup %.1f %.1f %ld %ld\n", shownMs, homeMs, StatusKb("/proc/self/status", "VmHWM:"),
                    TreeRssKb(getpid()));
    }
    std::fflush(stdout);
    bench.TearDown();
    return 0;
}

std::vector<std::string> RunSelf(const char* self, const std::string& args) {
    std::vector<std::string> lines;
    const std::string command = std::string(self) + " " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        return lines;
    }
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) {
        lines.emplace_back(buffer);
    }
    pclose(p);
    return lines;
}

double Median(std::vector<double> v) {
    if (v.empty()) {
        return -1;
    }
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--startup") {
        return RunChild(argc, argv, false, 0);
    }
    if (argc >= 3 && std::string(argv[1]) == "--latency") {
        return RunChild(argc, argv, true, std::atoi(argv[2]));
    }
    if (argc >= 2 && std::string(argv[1]) == "--slow-crm") {
        return RunChild(argc, argv, false, 0, true);
    }
    if (argc >= 3 && std::string(argv[1]) == "--sip-answer") {
        return RunSipAnswer(argc, argv, std::max(1, std::atoi(argv[2])));
    }
    std::vector<double> clicksNow, clicksBlocking;
    size_t figuresSent = 0;
    for (const std::string& line : RunSelf(argv[0], "--slow-crm")) {
        double v = 0;
        if (std::sscanf(line.c_str(), "now %lf", &v) == 1) {
            clicksNow.push_back(v);
        } else if (std::sscanf(line.c_str(), "blocking %lf", &v) == 1) {
            clicksBlocking.push_back(v);
        } else {
            std::sscanf(line.c_str(), "requests %zu", &figuresSent);
        }
    }
    std::vector<double> pops;
    for (const std::string& line : RunSelf(argv[0], "--latency 20")) {
        double v = 0;
        if (std::sscanf(line.c_str(), "pop %lf", &v) == 1) {
            pops.push_back(v);
        }
    }
    std::vector<double> shown, home;
    long peakKb = 0, treeKb = 0;
    for (int run = 0; run < 5; ++run) {
        for (const std::string& line : RunSelf(argv[0], "--startup")) {
            double s = 0, h = 0;
            long peak = 0, tree = 0;
            if (std::sscanf(line.c_str(), "startup %lf %lf %ld %ld", &s, &h, &peak, &tree) == 4) {
                shown.push_back(s);
                home.push_back(h);
                peakKb = std::max(peakKb, peak);
                treeKb = std::max(treeKb, tree);
            }
        }
    }
    std::printf(
        "screen pop (SVR_MT_CALLOFFERING sent -> openCTI.php received), %zu calls: median %.1f ms, worst "
        "%.1f ms\n",
        pops.size(), Median(pops), pops.empty() ? -1.0 : *std::max_element(pops.begin(), pops.end()));
    std::printf(
        "start-up, median of %zu runs: process start -> login dialog shown %.1f ms; login click -> home "
        "page loaded %.1f ms\n",
        shown.size(), Median(shown), Median(home));
    std::printf(
        "memory with the home page and five screen-pop tabs: q5 process peak %ld KiB; with its browser "
        "processes %ld KiB\n",
        peakKb, treeKb);
    auto worst = [](const std::vector<double>& v) {
        return v.empty() ? -1.0 : *std::max_element(v.begin(), v.end());
    };
    std::printf(
        "click on the softphone bar while the figures request waits on a CRM that answers after 15 s, %zu "
        "clicks "
        "2 s apart: median %.1f ms, worst %.1f ms; behind a blocking request of the same address (as the "
        "window "
        "made it before): median %.1f ms, worst %.1f ms; figures requests sent for the 2 fetches: %zu\n",
        clicksNow.size(), Median(clicksNow), worst(clicksNow), Median(clicksBlocking), worst(clicksBlocking),
        figuresSent);
    return pops.size() == 20 && shown.size() == 5 && clicksNow.size() == 5 ? 0 : 1;
}
