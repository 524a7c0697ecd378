#include "client/workspace/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QNetworkCookieJar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWindow>
#include <utility>

#include "base/platform/FileLayout.h"
#include "base/qt/WebOrigin.h"
#include "client/platform/Clock.h"
#include "client/platform/FittingLabel.h"
#include "client/platform/MessageBoxes.h"
#include "client/platform/PictureButton.h"
#include "client/platform/ProgramFolder.h"
#include "client/platform/Services.h"
#include "client/platform/Shell.h"
#include "client/platform/TelvaneIds.h"
#include "client/session/ClientSettings.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/session/frmAbout.h"
#include "client/session/frmChkPasswd.h"
#include "client/session/frmSetup.h"
#include "client/workspace/AnswerControl.h"
#include "client/workspace/AudioDeviceDialog.h"
#include "client/workspace/CookieBridge.h"
#include "client/workspace/DeskCompanion.h"
#include "client/workspace/DiagnosticsBundle.h"
#include "client/workspace/HoldControls.h"
#include "client/workspace/MainWindowDesign.h"
#include "client/workspace/Shortcuts.h"
#include "client/workspace/SipPhone.h"
#include "client/workspace/TabbedBrowser.h"
#include "client/workspace/WorkspaceRules.h"
#include "client/workspace/WorkspaceWidgets.h"

using namespace q5;
using namespace q5::workspace;
using namespace q5::workspace::design;

namespace {

// Holds the window constructed last, without owning it; null before the first one exists and after
// its destructor has run, so callers of instance() must expect null.
frmMain* g_main = nullptr;

const QString kDesignCaption = QStringLiteral("Q5电销系统客户端");
const char* const kBeepFile = "Bmp/beep.wav";

// Forms of the program whose closing counts as the window's activation.
bool IsProgramForm(const QString& className) {
    // These are compared with metaObject()->className(), which includes a namespace if the class
    // has one, so a form that is renamed or moved into a namespace must be changed here too.
    static const char* const forms[] = {"frmLogin", "frmAbout", "frmChkPasswd", "frmSetup", "frmnewPasswd"};
    for (const char* f : forms) {
        if (className == QLatin1String(f)) {
            return true;
        }
    }
    return false;
}

MsgResult Box(const QString& text, const QString& title, MsgIcon icon) {
    return services().boxes->Show({text, title, icon});
}

// The dial rules' messages: for a number to dial and a number to listen to alike.
void NumberRefused(NumberCheck why) {
    if (why == NumberCheck::NotNumeric) {
        Box(QStringLiteral("电话号码错误，请检查"), QString(), MsgIcon::Information);
    } else if (why == NumberCheck::TooLong) {
        Box(QStringLiteral("被叫号码太长！"), QStringLiteral("信息"), MsgIcon::Warning);
    }
}

}  // namespace

frmMain* frmMain::instance() {
    return g_main;
}

frmMain::frmMain(QWidget* parent)
    : QMainWindow(parent),
      phone_(Softphone::Context{[] { return session().gsVersion; }, [] { return session().gsExtension; },
                                [this](const QString& n) { return Masked(n); },
                                [](int s) { return FormatDuration(s); }},
             settings().switchAnswerMs) {
    g_main = this;
    SetLoadedMainWindow(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmMain"));
    QFont form(QStringLiteral("宋体"));
    form.setPointSizeF(10.5);
    setFont(form);
    HttpOptions http;
    http.timeoutMs = settings().httpTimeoutMs;
    http.extraCaFile = settings().caFile;
    http.codePage = WorkstationCodePage();
    http_ = std::make_unique<QtHttpService>(http);
    control_ = new ControlHost(this);
    control_->setObjectName(QStringLiteral("Telvane1"));
    control_->SetEventHandler([this](int id, QVariantList& args) { HandleControlEvent(id, args); });

    auto* central = new QWidget(this);
    setCentralWidget(central);
    bar_ = new QWidget(central);
    bar_->setObjectName(QStringLiteral("CoolBar1"));
    browser_ = new TabbedBrowser(central, settings().rendererMemoryMB);
    browser_->HoldPageDialogsWhile([this] { return isLockShown; });
    BuildBar(bar_);
    keypad_ = new DialKeypad(numberBox_, QString::fromLatin1(kBeepFile), central);
    keypad_->SetLine([this](const QString& key) { return PlayKeyOnLine(key); });
    for (int i = 0; i < 3; ++i) {
        notices_[i] = new NoticeBox(i + 1, central);
        connect(notices_[i], &NoticeBox::clicked, this, &frmMain::NoticeClicked);
    }
    statusBar_ = new StatusPanels(this);
    setStatusBar(statusBar_);
    desk_ = new DeskCompanion(DeskContext(), ReadReconnectMs(SettingsLayers(kPbxTypeFile)), statusBar_, this);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(1000);
    BuildMenus();
    phone_.setSipBackEnd(IsSoftphoneBackEnd(SettingsLayers(kPbxTypeFile)));
    BuildCallControls(phone_.sipBackEnd());
    ConnectCookieStore();

    connect(browser_, &TabbedBrowser::TabBeforeNavigate, this, &frmMain::TabBeforeNavigate);
    connect(browser_, &TabbedBrowser::TabCommandStateChange, this, &frmMain::TabCommandStateChange);
    connect(browser_, &TabbedBrowser::TabWindowClosing, browser_, &TabbedBrowser::CloseActiveTab);
    connect(timer_, &QTimer::timeout, this, &frmMain::Timer1Tick);
    connect(keypad_, &DialKeypad::dialRequested, this, &frmMain::DialButton);
    connect(statusBar_, &StatusPanels::panelClicked, this, [this](StatusPanels::Panel panel) {
        if (panel == StatusPanels::Panel::MakerSite) {
            browser_->OpenTab(settings().makerSiteUrl);
        }
    });
    // Coming back from one of the program's forms counts as an activation; the login's own
    // completion opens the workspace directly (OpenWorkspace), whatever had the focus last.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) {
        if (!w) {
            return;
        }
        if (w == windowHandle()) {
            if (IsProgramForm(lastOtherForm_)) {
                Form_Activate();
            }
            lastOtherForm_.clear();
            return;
        }
        QWidget* top = nullptr;
        for (QWidget* tw : QApplication::topLevelWidgets()) {
            if (tw->windowHandle() == w) {
                top = tw;
                break;
            }
        }
        lastOtherForm_ = top ? QString::fromLatin1(top->metaObject()->className()) : QString();
    });

    resize(Tw(kDesignWidth), Tw(kDesignHeight));
    Form_Load();
}

frmMain::~frmMain() {
    // The cookie bridge goes first: a page waiting on it must not be loaded into the browser
    // while the child widgets are being torn down.
    http_->SetCookieObserver({});
    delete cookies_;
    cookies_ = nullptr;
    timer_->stop();
    if (control_) {
        control_->Close();
    }
    if (g_main == this) {
        g_main = nullptr;
        SetLoadedMainWindow(nullptr);
    }
}

// A twip is 1/1440 inch, so at 96 dpi 15 twips make one pixel; the result follows the logical
// resolution of the screen.
int frmMain::Tw(int twips) const {
    return TwipsToPixels(twips, logicalDpiX());
}

QDateTime frmMain::Now() const {
    return services().clock->Now();
}

// intTelHide is read on each call, so a changed setting applies to the next number shown. The
// phone state, the recent calls list and the desk companion all mask through here.
QString frmMain::Masked(const QString& number) const {
    return MaskTel(number, intTelHide);
}

void frmMain::ConnectCookieStore() {
    cookies_ = new CookieBridge(browser_->profile()->cookieStore(), http_->cookieJar(), this);
    // The jar reports from the request thread; the bridge lives on the UI thread.
    QPointer<CookieBridge> bridge = cookies_;
    http_->SetCookieObserver([bridge](const QNetworkCookie& c, bool removed) {
        if (bridge) {
            QMetaObject::invokeMethod(
                bridge,
                [bridge, c, removed] {
                    if (bridge)
                        bridge->FromHttp(c, removed);
                },
                Qt::QueuedConnection);
        }
    });
}

void frmMain::Form_Load() {
    using Panel = StatusPanels::Panel;
    SessionRecord& s = session();
    phone_.Load(Now());
    isRefresh = true;
    s.gsBaseUrl = QStringLiteral("about:blank");
    browser_->NavigateHome(QStringLiteral("about:blank"));
    setWindowTitle(kDesignCaption + QStringLiteral("【") + s.gsVersion +
                   QStringLiteral("】【未连接CTI服务器】"));
    SetInitialImages();
    statusBar_->setPanelText(Panel::Account, QStringLiteral("本月业绩：0      本月排名：-"));
    statusBar_->setPanelText(Panel::Month, QStringLiteral("今日业绩：0      今日排名：-"));
    statusBar_->setPanelText(Panel::PhoneOrToday, QStringLiteral("【电话不可用】"));
    statusBar_->setPanelText(Panel::MakerSite, QStringLiteral("官网：") + settings().makerSiteUrl);
    statusBar_->setPanelText(Panel::Clock, QStringLiteral("时间:"));
    lockInt = ReadLockIni();
    // A missing control leaves the window usable; the CTI parts then stay off, and the agent is told
    // why once the workspace opens.
    control_->Create(QString::fromLatin1(q5::telvane::kClassId), QString::fromLatin1(q5::telvane::kProgId));
    controlProblem_ = control_->errorText();
    if (!controlProblem_.isEmpty()) {
        qWarning("q5: the CTI control is not available: %s", qPrintable(controlProblem_));
    }
}

void frmMain::ReportControlProblem() {
    if (controlProblem_.isEmpty()) {
        return;
    }
    // The reason is taken out before the box opens, so a further call, even one made while the box
    // is showing, finds it empty and the agent is told once.
    const QString reason = std::exchange(controlProblem_, QString());
    Box(QStringLiteral("电话控件无法加载，本次登录不能使用电话功能，请联系管理员。\r\n原因：") + reason,
        QString(), MsgIcon::Error);
}

short frmMain::ReadLockIni() const {
    QFile f(SettingsLayers(kLockFile).constLast());  // the agent's alone
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return static_cast<short>(qMin(ParseLockMinutes(f.readAll()), 32767));
}

// ---- softphone ----

void frmMain::HandleControlEvent(int id, const QVariantList& args) {
    const SoftphoneEffects fx = FollowControlEvent(phone_, id, args);
    Apply(fx);
    desk_->AfterControlEvent(id, fx);
}

void frmMain::Apply(const SoftphoneEffects& fx) {
    if (fx.caption) {
        setWindowTitle(*fx.caption);
    }
    if (fx.sendNoDisturbOff) {
        SendNoDisturb(false);
    }
    if (fx.status) {
        callStatus_->setText(*fx.status);
    }
    if (fx.callButtonsEnabled) {
        SetCallButtons(*fx.callButtonsEnabled);
    }
    OfferBlindTransfer();
    if (fx.panel4) {
        statusBar_->setPanelText(StatusPanels::Panel::PhoneOrToday, *fx.panel4);
    }
    if (fx.screenPop) {
        OpenCtiPage(fx.screenPop->tel, fx.screenPop->calledNumber, fx.screenPop->isAnswer);
    }
    if (fx.maximizeIfMinimized && isMinimized()) {
        showMaximized();
    }
    // After what the event shows: a refusal it tells waits for the agent's OK.
    if (holdControls_) {
        holdControls_->Apply(fx.consult);
    }
    if (fx.letEventsRun) {
        QCoreApplication::processEvents();
    }
}

QVariant frmMain::Line() const {
    return QVariant::fromValue<short>(phone_.lineId());
}

void frmMain::SendNoDisturb(bool on) {
    control_->Call(q5::telvane::kCmdSetNoDisturb, {Line(), on, QString()});
}

void frmMain::SetCallButtons(bool enabled) {
    PictureButton* buttons[] = {dialButton_, transferButton_, noDisturbButton_, hangUpButton_, queueButton_};
    const CallButton kinds[] = {CallButton::Dial, CallButton::Transfer, CallButton::NoDisturb,
                                CallButton::HangUp, CallButton::Queue};
    keypad_->dialKey()->setEnabled(enabled);
    for (int i = 0; i < 5; ++i) {
        buttons[i]->setEnabled(enabled);
    }
    for (int i = 0; i < 5; ++i) {
        ShowFace(buttons[i], kinds[i]);
    }
}

void frmMain::ShowFace(PictureButton* button, CallButton kind) {
    // The faces without a greyed picture of their own grey as their counterpart.
    const ButtonImages images = CallButtonImages(kind, phone_.isNoDisturb(), phone_.isInQueue());
    button->SetImageKeys(images.hover, images.greyed);
    // A screen reader says what the face shows, whichever path redrew it.
    button->setAccessibleName(button->isEnabled() ? images.name : images.greyedName);
}

void frmMain::ShowNoDisturbFace() {
    ShowFace(noDisturbButton_, CallButton::NoDisturb);
}

void frmMain::ShowQueueFace() {
    ShowFace(queueButton_, CallButton::Queue);
}

void frmMain::OpenCtiPage(const QString& tel, const QString& calledNumber, bool isAnswer) {
    const SessionRecord& s = session();
    // Numbers pass unchanged; anything else the switch sends (a caller's name) cannot add parameters.
    browser_->OpenTab(CtiPageUrl(s.gsBaseUrl, ScrambleHex(tel, settings().telKey), QueryValue(s.gsExtension),
                                 QueryValue(calledNumber), Now(), isAnswer));
}

// ---- call commands ----

void frmMain::DialNumber(const QString& number) {
    const DialOutcome out = phone_.dialNumber(number, Now(), strWX);
    switch (out.verdict) {
        case DialVerdict::Dropped:
            return;
        case DialVerdict::TooSoon:
            Box(QStringLiteral("拨打间隔时间太短,至少间隔5秒，请稍后再试"), QStringLiteral("信息"),
                MsgIcon::Warning);
            return;
        case DialVerdict::NotNumeric:
            return NumberRefused(NumberCheck::NotNumeric);
        case DialVerdict::TooLong:
            return NumberRefused(NumberCheck::TooLong);
        case DialVerdict::Dial:
            break;
    }
    pageNumber_->clear();
    desk_->Dialled(number);
    control_->Call(q5::telvane::kCmdDial, {Line(), out.phone});
    // Events the control fired meanwhile are handled before the dialling text is written.
    QCoreApplication::processEvents();
    callStatus_->setText(phone_.dialingStatus(out.phone));
}

void frmMain::DialButton() {
    if (phone_.isCtiLogin()) {
        QString number = numberBox_->text().trimmed();
        if (number.isEmpty()) {
            number = pageNumber_->text().trimmed();
        }
        DialNumber(number);
    }
    keypad_->hide();
}

void frmMain::HangUpButton() {
    if (!phone_.isCtiLogin()) {
        return;
    }
    control_->Call(q5::telvane::kCmdOnHook, {Line()});
    if (const auto status = phone_.hangUp()) {
        callStatus_->setText(*status);
    }
    // The call ends at once (a call that still rang is rejected): the hold and answer buttons
    // follow without waiting for the switch.
    holdControls_->Refresh();
    answerControl_->Refresh();
    OfferBlindTransfer();
}

void frmMain::OfferBlindTransfer() {
    // A blind transfer would drop a customer on hold: it waits until the customer is back.
    transferButton_->setEnabled(phone_.isCtiLogin() && !phone_.consultation().blocksBlindTransfer());
}

void frmMain::TransferButton() {
    const QString target = numberBox_->text().trimmed();
    switch (phone_.transfer(target)) {
        case TransferVerdict::Ignored:
            return;
        case TransferVerdict::NoCall:
            Box(QStringLiteral("当前没有通话可转移"), QString(), MsgIcon::Information);
            return;
        case TransferVerdict::NoTarget:
            AskForTransferTarget();
            return;
        case TransferVerdict::Go:
            break;
    }
    control_->Call(q5::telvane::kCmdDial, {Line(), target});
    // A blind transfer: the switch needs the target ringing before the agent's leg is dropped.
    QThread::msleep(static_cast<unsigned long>(transferWaitMs_));
    control_->Call(q5::telvane::kCmdOnHook, {Line()});
    phone_.transferDone();
    holdControls_->Refresh();  // the agent's leg is gone: nothing more to hold
}

QString frmMain::typedNumber() const {
    return numberBox_->text();
}

void frmMain::AskForTransferTarget() {
    Box(QStringLiteral("请输入需要转移到的分机号码"), QStringLiteral("输入分机号"), MsgIcon::Warning);
    numberBox_->setFocus();
}

bool frmMain::PlayKeyOnLine(const QString& key) {
    if (!phone_.keysGoToLine()) {
        return false;
    }
    control_->Call(q5::telvane::kCmdIVRPlayReq, {Line(), key});
    return true;
}

void frmMain::NoDisturbButton() {
    const bool on = phone_.toggleNoDisturb();
    SendNoDisturb(on);
    ShowNoDisturbFace();
    desk_->StateChanged();
    if (on) {
        callStatus_->setText(QStringLiteral("免打扰"));
        Box(QStringLiteral("注意：当前免打扰模式，电话无法呼入"), QStringLiteral("提示"),
            MsgIcon::Information);
    } else {
        callStatus_->setText(QStringLiteral("空闲"));
    }
}

void frmMain::QueueButton() {
    const bool wasInQueue = phone_.toggleQueue();
    if (wasInQueue) {
        control_->Call(q5::telvane::kCmdSetPark, {Line(), QString()});
        ShowQueueFace();
        Box(QStringLiteral("注意：当前退出了排队队列，只接受直线呼入"), QStringLiteral("提示"),
            MsgIcon::Information);
    } else {
        control_->Call(q5::telvane::kCmdSetUnPark, {Line(), QString()});
        ShowQueueFace();
    }
}

// ---- web workspace ----

void frmMain::TabBeforeNavigate(const QString& address) {
    lasttime = Now();
    const NavigationMarkers m = ParseNavigation(address);
    if (m.notice && NoticeBoxForKind(m.notice->kind) != 0) {
        ShowNotice(m.notice->kind, m.notice->count, m.notice->lastId);
    }
    if (!phone_.isCtiLogin()) {
        return;
    }
    const bool asksForCall = m.dialValue || (m.listenValue && !m.listenValue->isEmpty());
    if (asksForCall && isLockShown) {
        // Nobody is at a locked desk to have asked: a page's own script did. No box either, as it
        // would show over the lock screen.
        qWarning("q5: the desk is locked: a page's request to %s is refused (%s)",
                 m.dialValue ? "dial" : "listen in", qPrintable(q5::base::LoggedAddress(QUrl(address))));
        return;
    }
    if (m.dialValue) {
        // A page that keeps asking while a dial message is open gets one answer, not a pile of boxes.
        if (!dialFromPageRunning_) {
            dialFromPageRunning_ = true;
            numberBox_->clear();
            pageNumber_->setText(UnscrambleHex(*m.dialValue));
            DialButton();
            dialFromPageRunning_ = false;
        }
    }
    if (m.listenValue && !m.listenValue->isEmpty()) {
        Listen(*m.listenValue);
    }
}

void frmMain::Listen(const QString& number) {
    const QVariantList args{Line(), session().gsExtension, number};
    if (number == QStringLiteral("-1")) {
        callStatus_->setText(QStringLiteral("空闲中"));
        control_->Call(q5::telvane::kStopAgtListen, args);
        return;
    }
    // The number comes from a page and goes to the switch: it meets the dial rules first.
    const NumberCheck check = CheckDialNumber(number);
    if (check != NumberCheck::Ok) {
        // As with dialling: one message at a time, however often the page asks.
        if (!listenRefusalOpen_) {
            listenRefusalOpen_ = true;
            NumberRefused(check);
            listenRefusalOpen_ = false;
        }
        return;
    }
    callStatus_->setText(QStringLiteral("正在监听") + number);
    control_->Call(q5::telvane::kStartAgtListen, args);
}

void frmMain::TabCommandStateChange(int command, bool enable) {
    PictureButton* button = command == 1 ? navigation_[1] : command == 2 ? navigation_[2] : nullptr;
    if (button) {
        button->setEnabled(enable);
    }
}

void frmMain::HomeCommand() {
    const SessionRecord& s = session();
    if (!s.gsBaseUrl.isEmpty()) {
        browser_->NavigateHome(HomePageUrl(s.gsBaseUrl, localMac));
    }
}

void frmMain::OpenAddressCommand() {
    bool ok = false;
    const QString typed =
        QInputDialog::getText(this, QStringLiteral("访问网站"), QStringLiteral("输入您要访问的网址"),
                              QLineEdit::Normal, QStringLiteral("http://"), &ok);
    if (const auto address = OpenAddressAnswer(ok ? typed : QString())) {
        browser_->OpenTab(*address);
    }
}

void frmMain::ShowBrowserOptions() {
    // The engine's own settings stand in for the platform's internet options.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("BrowserOptions"));
    dialog.setWindowTitle(QStringLiteral("IE选项"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* cache = new QPushButton(QStringLiteral("清除缓存"), &dialog);
    cache->setObjectName(QStringLiteral("ClearCache"));
    auto* cookieButton = new QPushButton(QStringLiteral("清除Cookie"), &dialog);
    cookieButton->setObjectName(QStringLiteral("ClearCookies"));
    auto* done = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    layout->addWidget(cache);
    layout->addWidget(cookieButton);
    layout->addWidget(done);
    connect(cache, &QPushButton::clicked, &dialog, [this] { browser_->profile()->clearHttpCache(); });
    // The recent calls go with the cookies: both tell who the agent dealt with.
    connect(cookieButton, &QPushButton::clicked, &dialog, [this] {
        cookies_->ClearAll();
        desk_->ClearRecentCalls();
    });
    connect(done, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    RunModal(dialog);
}

void frmMain::ShowRecentCalls() {
    lasttime = Now();
    RecentCallsDialog list(
        desk_->recent().calls(), [this](const QString& n) { return Masked(n); }, this);
    RunModal(list);
    if (!list.chosenNumber().isEmpty()) {
        DialNumber(list.chosenNumber());
    }
}

void frmMain::ExportDiagnostics() {
    lasttime = Now();
    QFileDialog ask(this, QStringLiteral("导出诊断信息"), QDir::homePath(),
                    QStringLiteral("诊断信息 (*.tar.gz)"));
    ask.setObjectName(QStringLiteral("DiagnosticsFileDialog"));
    ask.setAcceptMode(QFileDialog::AcceptSave);
    ask.setOption(QFileDialog::DontUseNativeDialog);
    ask.setDefaultSuffix(QStringLiteral("tar.gz"));
    ask.selectFile(QStringLiteral("q5-diagnostics-") + Now().toString(QStringLiteral("yyyyMMdd-hhmmss")) +
                   QStringLiteral(".tar.gz"));
    RunModal(ask);
    if (ask.result() != QDialog::Accepted || ask.selectedFiles().isEmpty()) {
        return;
    }
    const SessionRecord& s = session();
    SecretScrubber scrubber = sentSecrets();
    for (const QNetworkCookie& c : http_->cookieJar()->cookiesForUrl(QUrl(s.gsBaseUrl))) {
        scrubber.AddText(QString::fromLatin1(c.value()));
    }
    scrubber.AddKey(settings().requestKey, Scrambles::RequestTexts);
    scrubber.AddKey(settings().telKey, Scrambles::Numbers);
    const DiagnosticsInput in{ProgramFolder(),      QFile::decodeName(base::LogFolder().c_str()),
                              &SettingsLayers,      Now(),
                              VersionWithPackage(), &scrubber};
    const DiagnosticsResult written = WriteDiagnosticsArchive(in, ask.selectedFiles().constFirst());
    if (written.ok) {
        Box(QStringLiteral("诊断信息已保存：") + ask.selectedFiles().constFirst(),
            QStringLiteral("导出诊断信息"), MsgIcon::Information);
    } else {
        Box(QStringLiteral("诊断信息保存失败：") + written.error, QStringLiteral("导出诊断信息"),
            MsgIcon::Error);
    }
}

DeskCompanion::Context frmMain::DeskContext() {
    // The entries are matched to Context by position. They are callbacks, so the companion asks
    // for the current account, time and focus at the moment it needs them.
    return {&phone_,
            [this](const QString& n) { return Masked(n); },
            [this] { return Now(); },
            [this] { return isActiveWindow(); },
            [] { return session().gsAccount; },
            [this] {
                if (isMinimized()) {
                    showMaximized();
                }
                // Raising puts the window on top of the others and activating asks for the
                // keyboard focus; neither does the work of the other.
                raise();
                activateWindow();
            }};
}

// ---- notices, figures, timer ----

void frmMain::ShowNotice(const QString& kind, const std::optional<QString>& count,
                         const std::optional<QString>& lastId) {
    const int box = NoticeBoxForKind(kind);
    if (box == 0) {
        return;
    }
    NoticeBox* frame = notices_[box - 1];
    frame->show();
    frame->raise();
    if (count) {
        frame->label()->setText(NoticeText(box, *count));
    }
    if (box != 1 && lastId) {
        frame->setTag(*lastId);
    }
}

void frmMain::NoticeClicked(int index) {
    NoticeBox* frame = notices_[index - 1];
    // The id comes from a page: it stays one query value whatever it holds.
    browser_->OpenTab(NoticeUrl(index, session().gsBaseUrl, QueryValue(frame->tag())));
    frame->hide();
}

void frmMain::RefreshFigures() {
    // One request at a time; the window goes on while the CRM answers, the panels change when it has.
    if (http_->StillExecuting()) {
        return;
    }
    http_->GetLater(FiguresUrl(session().gsBaseUrl), this,
                    [this](const HttpResult& reply) { ShowFigures(reply); });
}

void frmMain::ShowFigures(const HttpResult& reply) {
    // An error page is no reply: only a successful answer may change the panels.
    if (!reply.ok || reply.status < 200 || reply.status > 299) {
        return;
    }
    const auto figures = ParseFigures(reply.body);
    if (!figures) {
        return;
    }
    if (figures->panel1) {
        statusBar_->setPanelText(StatusPanels::Panel::Group, *figures->panel1);
    }
    if (figures->monthChampion) {
        monthBadge_->setEarned();
        monthBadge_->nameLabel()->setText(*figures->monthChampion);
    }
    if (figures->weekChampion) {
        weekBadge_->setEarned();
        weekBadge_->nameLabel()->setText(*figures->weekChampion);
    }
    if (figures->monthChampion || figures->weekChampion) {
        ApplyLayout();
        // On a bar without room for the badges their names stay one hover away.
        QStringList champions;
        for (const ChampionBadge* badge : {monthBadge_, weekBadge_}) {
            if (badge->earned()) {
                champions << badge->title() + QStringLiteral("：") + badge->nameLabel()->text();
            }
        }
        statusBar_->setPanelNote(StatusPanels::Panel::Month, champions.join(QLatin1Char('\n')));
    }
    statusBar_->setPanelText(StatusPanels::Panel::Month, figures->panel3);
    if (figures->panel4) {
        statusBar_->setPanelText(StatusPanels::Panel::PhoneOrToday, *figures->panel4);
    }
}

void frmMain::Timer1Tick() {
    const QDateTime now = Now();
    statusBar_->setPanelText(StatusPanels::Panel::Clock, ClockPanelText(now));
    if (const auto status = phone_.tickCallTimer()) {
        callStatus_->setText(*status);
    }
    if (!isLockShown &&
        LockDue(lockInt, phone_.isLineBusy(), isMinimized(), lasttime, now, settings().lockMinuteSeconds)) {
        OpenLockScreen();
    }
    if (FiguresDue(Now(), http_->StillExecuting(), session().gsBaseUrl)) {
        RefreshFigures();
    }
}

// ---- lifecycle ----

void frmMain::OpenWorkspace() {
    // Called when the login has finished; it shares the once-per-address test with the focus
    // route, so it does not matter which of the two comes first.
    Form_Activate();
}

void frmMain::Form_Activate() {
    const SessionRecord& s = session();
    // Once per sign-in: later activations (a dialog or message box closing) never reload the page.
    if (!HasWebBase(s.gsBaseUrl) || !isRefresh || openedFor_ == s.gsBaseUrl) {
        return;
    }
    openedFor_ = s.gsBaseUrl;
    statusBar_->setPanelText(StatusPanels::Panel::Account, QStringLiteral("登录工号：") + s.gsAccount);
    lasttime = Now();
    timer_->start();
    // The first page needs the login's session cookie in the browser before it is requested.
    cookies_->SeedFromJar(QUrl(s.gsBaseUrl));
    QString first;
    if (!verifyUrl.isEmpty()) {
        first = VerifyPageUrl(s.gsBaseUrl, verifyUrl, localMac);
        verifyUrl.clear();
    } else {
        first = HomePageUrl(s.gsBaseUrl, localMac);
        RefreshFigures();
    }
    cookies_->WhenSynced([browser = QPointer<TabbedBrowser>(browser_), first] {
        if (browser) {
            browser->NavigateHome(first);
        }
    });
    ReportControlProblem();
    shortcuts_->TellRefusedOnce();
}

void frmMain::SignOut(std::function<void()> then) {
    const QString base = session().gsBaseUrl;
    if (!base.contains(QStringLiteral("/system/"))) {
        SignOutCti();
        then();
        return;
    }
    // A figures answer still on its way is of no use now, and must not keep the logout back.
    http_->CancelLater();
    // The web logout first, the CTI logout once it is answered (or has failed).
    http_->GetLater(LogoutUrl(base, Now()), this, [this, then = std::move(then)](const HttpResult&) {
        SignOutCti();
        then();
    });
}

void frmMain::SignOutCti() {
    if (phone_.isCtiLogin()) {
        if (phone_.isNoDisturb()) {
            SendNoDisturb(false);
        }
        control_->Call(q5::telvane::kLogout);
    }
}

void frmMain::closeEvent(QCloseEvent* e) {
    // The way out for the second pass: after a normal sign-out signedOut_ is set, and after LogOff
    // the cleared address fails HasWebBase, so neither asks again.
    if (!HasWebBase(session().gsBaseUrl) || signedOut_) {
        AcceptClose(e);
        return;
    }
    // The window closes once the sign-out is done; it keeps answering meanwhile.
    e->ignore();
    // A further attempt to close while the logout is being answered is swallowed, so there is one
    // question and one sign-out.
    if (signingOut_) {
        return;
    }
    MessageBoxRequest ask{QStringLiteral("真的确认退出Q5客户端吗？"),
                          QStringLiteral("确认退出"),
                          MsgIcon::Question,
                          MsgButtons::OkCancel,
                          true,
                          true};
    if (services().boxes->Show(ask) != MsgResult::Ok) {
        return;
    }
    // Set after the agent has confirmed, so a cancelled question leaves the window free to be
    // closed later.
    signingOut_ = true;
    SignOut([this] {
        signedOut_ = true;
        close();
    });
}

void frmMain::AcceptClose(QCloseEvent* e) {
    e->accept();
    if (modalDepth_ == 0) {
        return;  // deleted on close, as usual
    }
    // A dialog of this window is still in its loop and lives on a stack frame of this window: the
    // window hides now and is deleted only once that loop is over (RunModal), and the dialog stays.
    setAttribute(Qt::WA_DeleteOnClose, false);
    timer_->stop();
    if (!closedUnderModal_) {
        closedUnderModal_ = true;
        quitOnLastWindowClosed_ = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
}

void frmMain::LogOff() {
    // The flag is tested first, so no question is shown while a sign-out is already under way.
    if (signingOut_ ||
        services().boxes->Show({QStringLiteral("真的确认注销此次登陆吗？"), QStringLiteral("确认"),
                                MsgIcon::Question, MsgButtons::OkCancel}) != MsgResult::Ok) {
        return;
    }
    signingOut_ = true;
    SignOut([this] {
        // Must come before close(): with the address empty, closeEvent accepts at once and does
        // not ask the exit question.
        session().gsBaseUrl.clear();
        close();
        services().shell->StartProgram(QStringLiteral("q5"));
    });
}

void frmMain::ShowAbout() {
    lasttime = Now();
    frmAbout about(this);
    RunModal(about);
}

void frmMain::OpenLockScreen() {
    frmChkPasswd lock(this);
    RunModal(lock);
}

void frmMain::LockNow() {
    // The same guard against a second lock screen as in the timer, and no lock before the agent
    // has signed in.
    if (!isLockShown && HasWebBase(session().gsBaseUrl)) {
        OpenLockScreen();
    }
}

void frmMain::ShowLockSettings() {
    lasttime = Now();
    frmSetup setup(this);
    RunModal(setup);
}

void frmMain::ShowAudioDevices() {
    lasttime = Now();
    AudioDeviceDialog devices(this);
    RunModal(devices);
}

QString frmMain::PhoneLoginPassword(const QString& user, const QString& signInPassword) {
    return sipPhone_ ? sipPhone_->LoginPassword(user, signInPassword) : QString();
}

// The window's own dialogs run through here so that AcceptClose can tell from modalDepth_ whether
// one is open.
void frmMain::RunModal(QDialog& dialog) {
    ++modalDepth_;
    dialog.exec();
    // Only the outermost dialog finishes a pending close: with a second dialog opened from a
    // first, the depth goes from 2 to 1 when the inner one ends and nothing is deleted yet.
    if (--modalDepth_ > 0 || !closedUnderModal_) {
        return;
    }
    // Closed while the dialog ran: the window goes now that no loop of its dialogs is left, and
    // with it the program, as closing the main window always ends it.
    closedUnderModal_ = false;
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed_);
    // Deferred deletion, because callers go on using this after the return: ShowRecentCalls may
    // still dial, and the dialog on the caller's stack has this window as parent and must be
    // destroyed first.
    deleteLater();
    // Needed explicitly, since the automatic quit was turned off when the window closed.
    QCoreApplication::quit();
}
