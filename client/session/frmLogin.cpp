/*
 * Signs the agent in and hands a configured session to the main window. Form_Load fills the boxes
 * from the session record and loads the main window early, because its HTTP service carries the
 * version check and the login requests. LoginAttempt checks the input, saves changed settings,
 * registers the verification code with the server and then sends the login; ActOnAnswer reads the
 * reply and SuccessSteps fills the session record, sets up the phone control and opens the
 * workspace. Until loggedIn_ is set, closing the dialog through done() also closes the main
 * window.
 */
#include "client/session/frmLogin.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QRandomGenerator>
#include <QWindow>
#include <exception>

#include "client/platform/Clock.h"
#include "client/platform/HeldInputs.h"
#include "client/platform/MessageBoxes.h"
#include "client/platform/NetworkAdapters.h"
#include "client/platform/NormalWindowState.h"
#include "client/platform/PlainText.h"
#include "client/platform/ProgramFolder.h"
#include "client/platform/Services.h"
#include "client/platform/TelvaneIds.h"
#include "client/session/ClientSettings.h"
#include "client/session/LoginRules.h"
#include "client/session/MainWindowLink.h"
#include "client/session/SecretScrubber.h"
#include "client/session/Session.h"
#include "client/session/SubMain.h"
#include "client/session/VersionCheck.h"
#include "client/session/frmnewPasswd.h"

using namespace q5;

namespace {
constexpr int kWidth = 360;
constexpr int kBaseHeight = 225;
constexpr int kPanelHeight = 215;
// How long ClientLockHolds refuses an account on this workstation after the server answered
// errnum5.
constexpr qint64 kClientLockSeconds = 90;

QLabel* FormLabel(const QString& text, QWidget* parent, int x, int y) {
    auto* l = new PlainLabel(text, parent);
    l->setGeometry(x, y, 75, 22);
    return l;
}

QLineEdit* FormBox(QWidget* parent, QLabel* label, int x, int y, int w, int maxLength = 0) {
    auto* e = new QLineEdit(parent);
    e->setGeometry(x, y, w, 22);
    // Zero means no limit of our own; the box then keeps QLineEdit's default.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    label->setBuddy(e);
    e->setAccessibleName(label->text());
    return e;
}

// An answer of the server fit for one log line: its start, control characters shown as '?'.
QString OneLogLine(const QString& answer) {
    // Cut before the replacement, so a whole error page costs 80 characters. Line breaks are not
    // printable and become '?', which keeps the answer on a single log line.
    QString shown = answer.left(80);
    for (QChar& c : shown)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return shown;
}

void Warn(const QString& text, const QString& title = {}) {
    services().boxes->Show({text, title, MsgIcon::Warning});
}

}  // namespace

frmLogin::frmLogin(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    KeepInNormalState(this);
    BuildControls();
    // Connected before Form_Load, which shows the main window, so that the focus changes this
    // causes are already followed.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &frmLogin::OnFocusWindowChanged);
    Form_Load();
}

frmLogin::~frmLogin() = default;

void frmLogin::BuildControls() {
    setFixedSize(kWidth, kBaseHeight);
    txtaccount = FormBox(this, FormLabel(QStringLiteral("工  号:"), this, 60, 30), 135, 30, 150, 25);
    txtuserpwd = FormBox(this, FormLabel(QStringLiteral("密  码:"), this, 60, 60), 135, 60, 150, 25);
    txtuserpwd->setEchoMode(QLineEdit::Password);
    txtuserpwd->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    txtcode = FormBox(this, FormLabel(QStringLiteral("验证码:"), this, 60, 90), 135, 90, 70, 4);

    lblcode = new PlainLabel(this);
    lblcode->setObjectName(QStringLiteral("lblcode"));
    lblcode->setGeometry(215, 90, 70, 22);
    QFont bold = lblcode->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    lblcode->setFont(bold);
    lblcode->setCursor(Qt::PointingHandCursor);
    lblcode->installEventFilter(this);

    Picture1 = new PlainLabel(QStringLiteral("大写锁定已打开"), this);
    Picture1->setGeometry(290, 60, 70, 22);
    Picture1->setStyleSheet(QStringLiteral("color: #b06000"));
    Picture1->hide();

    lbmsg = new PlainLabel(this);
    lbmsg->setGeometry(10, 122, kWidth - 20, 22);
    lbmsg->setAlignment(Qt::AlignCenter);
    lbmsg->setStyleSheet(QStringLiteral("color: red"));
    Label2 = new PlainLabel(QStringLiteral("登录失败？"), this);
    Label2->setGeometry(270, 148, 80, 22);
    Label2->setStyleSheet(QStringLiteral("color: red"));
    Label2->hide();

    Piclogin = new PictureButton(QStringLiteral("login"), QStringLiteral("登录"), this);
    Piccancel = new PictureButton(QStringLiteral("cancel"), QStringLiteral("取消"), this);
    Picsetup = new PictureButton(QStringLiteral("setup"), QStringLiteral("设置"), this);
    Piclogin->setGeometry(60, 178, 61, 26);
    Piccancel->setGeometry(150, 178, 61, 26);
    Picsetup->setGeometry(240, 178, 61, 26);

    Picture2 = new QWidget(this);
    // The settings panel lies directly below the base height of 225, outside the dialog until
    // OpenPanel enlarges it to 225 + 215 = 440.
    Picture2->setGeometry(0, kBaseHeight, kWidth, kPanelHeight);
    Picture2->hide();
    txtip = FormBox(Picture2, FormLabel(QStringLiteral("CTI服务器:"), Picture2, 60, 5), 135, 5, 150);
    txtport = FormBox(Picture2, FormLabel(QStringLiteral("通讯端口:"), Picture2, 60, 33), 135, 33, 150);
    txtfenji = FormBox(Picture2, FormLabel(QStringLiteral("分机编号:"), Picture2, 60, 61), 135, 61, 150);
    txtserverIP =
        FormBox(Picture2, FormLabel(QStringLiteral("服 务 器:"), Picture2, 60, 89), 135, 89, 150, 60);
    txtserverPort =
        FormBox(Picture2, FormLabel(QStringLiteral("系统端口:"), Picture2, 60, 117), 135, 117, 150);
    // Never a LAN address by default: a fresh install must not dial out before it is configured.
    txtip->setText(QStringLiteral("127.0.0.1"));
    txtport->setText(QStringLiteral("5003"));
    txtfenji->setText(QStringLiteral("1234"));
    auto* protocolLabel = FormLabel(QStringLiteral("协    议:"), Picture2, 60, 145);
    Combo1 = new QComboBox(Picture2);
    Combo1->setGeometry(135, 145, 150, 22);
    Combo1->addItems({QStringLiteral("http"), QStringLiteral("https")});
    protocolLabel->setBuddy(Combo1);
    Combo1->setAccessibleName(protocolLabel->text());
    Image1 = new PictureButton(Picture2);
    Image1->ShowImage(QStringLiteral("ok"));
    Image1->setAccessibleName(QStringLiteral("确定"));
    Image1->setGeometry(100, 180, 61, 26);
    Image2 = new PictureButton(Picture2);
    Image2->ShowImage(QStringLiteral("hide"));
    Image2->setAccessibleName(QStringLiteral("关闭"));
    Image2->setGeometry(200, 180, 61, 26);

    QWidget* order[] = {txtaccount, txtuserpwd, txtcode,     Piclogin,      Piccancel, Picsetup, txtip,
                        txtport,    txtfenji,   txtserverIP, txtserverPort, Combo1,    Image1,   Image2};
    // setTabOrder links one pair at a time, so the chain has to run through the array in sequence;
    // a new control belongs in the array at its place.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    for (QLineEdit* box : {txtaccount, txtfenji, txtip, txtport, txtserverIP, txtserverPort})
        connect(box, &QLineEdit::textChanged, this, [this] { isChanged = true; });
    // The filter watches key releases for the Caps Lock notice; Return goes through LoginAttempt
    // just as the button does.
    txtuserpwd->installEventFilter(this);
    connect(txtuserpwd, &QLineEdit::returnPressed, this, &frmLogin::LoginAttempt);
    connect(Piclogin, &QAbstractButton::clicked, this, &frmLogin::LoginAttempt);
    connect(Piccancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(Picsetup, &QAbstractButton::clicked, this, &frmLogin::OpenPanel);
    // OK closes the panel only when the values pass, while the other button closes it unchecked.
    // That is enough because LoginAttempt runs CheckSettings again.
    connect(Image1, &QAbstractButton::clicked, this, [this] {
        if (CheckSettings())
            ClosePanel();
    });
    connect(Image2, &QAbstractButton::clicked, this, &frmLogin::ClosePanel);
}

void frmLogin::Form_Load() {
    try {
        const SessionRecord& s = session();
        setWindowTitle(QStringLiteral("Q5电销系统客户端【") + s.gsVersion + QStringLiteral("】"));
        isChanged = false;
        Combo1->setCurrentText(s.gsProtocol == QLatin1String("https") ? QStringLiteral("https")
                                                                      : QStringLiteral("http"));
        // An empty server address counts as not configured: the defaults set in BuildControls then
        // stay in the CTI, port and extension boxes.
        if (!s.gsServerIp.isEmpty()) {
            txtip->setText(s.gsCtiIp);
            txtport->setText(s.gsCtiPort);
            txtfenji->setText(s.gsExtension);
            txtaccount->setText(s.gsAccount);
            txtserverIP->setText(s.gsServerIp);
            txtserverPort->setText(s.gsServerPort);
        }
        MainWindowLink& main = LoadMainWindow();
        StartVersionCheck(main);
        // From here on, closing the dialog without a login takes the main window with it; see
        // done().
        isQuit = true;
        // Worked out once here and kept in the main window; LoginAttempt sends it with the login.
        main.localMac = getLocalMac();
        main.form()->showMaximized();
    } catch (const std::exception&) {
        // An exception in any step above skips the remaining ones; the dialog is still
        // constructed, and the agent gets this advice.
        services().boxes->Show(
            {QStringLiteral(
                 "程序出现错误,先关闭后请做如下操作：\r\n\r\n1.鼠标右键选中Q5客户端，选择“以管理员身份运行”"
                 "\r\n\r\n2.检查是否被360等安全软件阻止屏蔽，如弹出警告框都要点允许"),
             QString(), MsgIcon::Error});
    }
}

// The dialog shows at once; the login waits until the answer is in (an update would end the
// program under it), and a server that is slow to answer holds nothing else.
void frmLogin::StartVersionCheck(MainWindowLink& main) {
    // On a Wednesday, or with no server configured, nothing is asked and the login button stays
    // enabled.
    if (!ChecksAtLoginLoad(services().clock->Now().date(), session().gsServerIp))
        return;
    // This also stops Return in the password box, since LoginAttempt looks at the button's state
    // first.
    Piclogin->setEnabled(false);
    lbmsg->setText(QStringLiteral("正在检测新版本..."));
    main.http().GetLater(LoginLoadVersionUrl(), this, [this](const HttpResult& r) {
        lbmsg->clear();
        // Enabled again before the answer is judged, so a failed check, which arrives as empty
        // text, does not keep the agent from logging in.
        Piclogin->setEnabled(true);
        if (LoginLoadVersionAnswered(r.body)) {
            endsProgram_ = true;
            // No login has succeeded at this point, so done() closes the main window as well.
            done(QDialog::Rejected);
        }
    });
}

void frmLogin::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Showing the dialog again, for example after it was minimised, neither moves it back nor
    // changes the code.
    if (!shownOnce_) {
        shownOnce_ = true;
        // Centred on the screen, above the main window that loaded behind it.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        Activate();
    }
}

void frmLogin::OnFocusWindowChanged(QWindow* w) {
    // A new code each time the dialog becomes the program's active window again, coming from
    // another form of this program; not when coming from another program or from a message box,
    // and not for windows that are no forms (the browser's own surfaces).
    const QWindow* mine = windowHandle();
    // No window of this program has the focus, so another program is active. Forgetting the last
    // window makes the return from there keep the code, as the test below needs a remembered one.
    if (!w) {
        lastFocusWindow_ = nullptr;
        return;
    }
    QWidget* form = nullptr;
    for (QWidget* tl : QApplication::topLevelWidgets())
        if (tl->windowHandle() == w)
            form = tl;
    // Returns without remembering the window. After dialog, message box, dialog, the last window
    // is still the dialog itself, so the code the agent may have typed stays valid.
    if (!form || qobject_cast<QMessageBox*>(form))
        return;
    // Coming from the main window, lastFocusWindow_ holds that window and a new code is made. The
    // first focus of all finds nothing remembered and changes nothing.
    if (w == mine && lastFocusWindow_ && lastFocusWindow_ != mine)
        Activate();
    lastFocusWindow_ = w;
}

void frmLogin::Activate() {
    txtuserpwd->setFocus();
    NewCode();
}

void frmLogin::NewCode() {
    // The upper bound is exclusive: the result runs from 1000 to 9999, so it has four digits and
    // fits the four characters txtcode accepts.
    lblcode->setText(QString::number(QRandomGenerator::global()->bounded(1000, 10000)));
}

bool frmLogin::eventFilter(QObject* watched, QEvent* e) {
    // The label is among the inputs held during an attempt. A click must not replace the code
    // then, because the server has been given the one shown.
    if (watched == lblcode && lblcode->isEnabled() && e->type() == QEvent::MouseButtonRelease) {
        NewCode();
        return true;
    }
    if (watched == txtuserpwd && e->type() == QEvent::KeyRelease) {
        const auto* k = static_cast<QKeyEvent*>(e);
        // The state is derived from the released key, its text and Shift, with the previous state
        // passed in. The event is not consumed and goes on to the base class.
        capsLock_ = CapsLockAfterKey(k->key(), k->text(), k->modifiers() & Qt::ShiftModifier, capsLock_);
        Picture1->setVisible(capsLock_);
    }
    return QDialog::eventFilter(watched, e);
}

void frmLogin::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The image is scaled to the current rectangle, so it stretches from 225 to 440 pixels in
    // height when the panel is open.
    p.drawPixmap(rect(), ImageByKey(QStringLiteral("bgimg")));
}

void frmLogin::OpenPanel() {
    // isHidden() tells whether the panel itself was hidden; isVisible() would also be false while
    // the dialog is not on screen. Opening an open panel changes nothing, so LoginAttempt may call
    // this at any time.
    if (Picture2->isHidden()) {
        Picture2->show();
        setFixedSize(kWidth, kBaseHeight + kPanelHeight);
    }
    Picsetup->setEnabled(false);
}

void frmLogin::ClosePanel() {
    if (!Picture2->isHidden()) {
        Picture2->hide();
        setFixedSize(kWidth, kBaseHeight);
    }
    Picsetup->setEnabled(true);
}

// Reports the first fault found, from the CTI address down to the protocol, and stops there. It
// changes no session data; apart from the messages it only sets isIpServer, which the later tests
// use.
bool frmLogin::CheckSettings() {
    const QString ip = txtip->text().trimmed(), port = txtport->text().trimmed();
    const QString ext = txtfenji->text().trimmed(), server = txtserverIP->text().trimmed();
    const QString serverPort = txtserverPort->text().trimmed();
    isIpServer = IsValidIP(server);
    auto fail = [this](const char* msg) {
        lbmsg->setText(QString::fromUtf8(msg));
        return false;
    };
    if (ip.isEmpty())
        return fail("CTI服务器IP不能为空！");
    if (port.isEmpty())
        return fail("通讯端口不能为空！");
    if (ext.isEmpty())
        return fail("分机编号不能为空！");
    if (server.isEmpty())
        return fail("服务器地址不能为空！");
    // The domain test applies only to text that is not an IP address, so either form is accepted.
    if (!isIpServer && !IsValidDomain(server))
        return fail("服务器地址格式不对！");
    if (serverPort.isEmpty())
        return fail("系统端口不能为空！");
    bool numeric = false;
    serverPort.toDouble(&numeric);
    if (!numeric)
        return fail("系统端口错误！请检查");
    if (Combo1->currentText() == QLatin1String("https") && isIpServer) {
        Warn(QStringLiteral("服务器地址为ip，一般是没有https协议的，请检查。"), QStringLiteral("警告"));
        return false;
    }
    return true;
}

QString frmLogin::getLocalMac() const {
    const QString mac = services().adapters->FirstAdapterMac();
    // Without an adapter the result is empty text rather than a scrambled empty value.
    return mac.isEmpty() ? QString() : ScrambleHex(mac, settings().requestKey);
}

// Runs entirely on the workstation, before any request. Each failure returns the focus to the box
// concerned, and the order follows the boxes from top to bottom.
bool frmLogin::CheckLoginInput() {
    const QString account = txtaccount->text().trimmed();
    const QString code = txtcode->text().trimmed();
    auto stop = [this](const char* msg, QLineEdit* focus) {
        lbmsg->setText(QString::fromUtf8(msg));
        focus->setFocus();
        return false;
    };
    if (account.isEmpty())
        return stop("系统工号不能为空", txtaccount);
    // Full-width digits look almost like ordinary ones but are different characters, so the agent
    // would see a correct number that matches no account.
    if (!StartsWithSingleByte(account)) {
        Warn(QStringLiteral("工号好像是全角字符，请检查！"), QStringLiteral("警告"));
        txtaccount->setFocus();
        return false;
    }
    if (txtuserpwd->text().trimmed().isEmpty())
        return stop("系统密码不能为空！", txtuserpwd);
    if (code.isEmpty())
        return stop("验证码不能为空", txtcode);
    // The typed code is compared with the label here, and the same label text is registered with
    // the server later; both must be the same code for the login to fit.
    if (code != lblcode->text())
        return stop("对不起，验证码不正确", txtcode);
    return true;
}

bool frmLogin::ClientLockHolds(const QString& account) const {
    // All three conditions are needed: another account is not held, and lockTime is invalid until
    // the first lock. Locked at 10:00:00, the account is refused at 10:01:29 (89 seconds) and may
    // try again at 10:01:30.
    return account == lockAccount && lockTime.isValid() &&
           lockTime.secsTo(services().clock->Now()) < kClientLockSeconds;
}

// Returns before the login button is disabled leave the dialog ready for another try. After that
// point each failure has to enable the button again, unless the dialog was closed.
void frmLogin::LoginAttempt() {
    if (!Piclogin->isEnabled())
        return;  // an attempt is running
    Label2->hide();
    if (!CheckSettings()) {
        // The faulty setting may be in the hidden panel, so it is opened to let the agent correct
        // it.
        OpenPanel();
        return;
    }
    SessionRecord& s = session();
    s.gsProtocol = Combo1->currentText();
    if (!CheckLoginInput())
        return;
    const QString account = txtaccount->text().trimmed();
    const QString ext = txtfenji->text().trimmed();
    if (isChanged) {
        // A failing write is skipped: the attempt goes on with the boxes as typed.
        WriteConfigIni({txtip->text().toStdString(), txtport->text().toStdString(), ext.toStdString(),
                        account.toStdString(), txtserverIP->text().toStdString(),
                        txtserverPort->text().toStdString(), s.gsProtocol.toStdString()});
    }
    // Tested before the requests, so a locked account causes no traffic to the server.
    if (ClientLockHolds(account)) {
        lbmsg->setText(QStringLiteral("连续输错密码，已被锁定60分钟或找管理员解锁"));
        return;
    }
    s.gsServerIp = txtserverIP->text().trimmed();
    s.gsServerPort = txtserverPort->text().trimmed();
    // Ends in a slash because the request paths are appended directly; SuccessSteps adds "system/"
    // to it after the login.
    s.gsBaseUrl = s.gsProtocol + QStringLiteral("://") + s.gsServerIp + QLatin1Char(':') + s.gsServerPort +
                  QLatin1Char('/');
    MainWindowLink& main = LoadMainWindow();
    // Tested while the button is still enabled, so the agent can simply try again once the running
    // request has ended.
    if (main.http().StillExecuting()) {
        Warn(QStringLiteral("正在连接服务器，请稍后"));
        return;
    }

    // Events are handled while Ask waits, so Return could otherwise start a second attempt inside
    // this one.
    Piclogin->setEnabled(false);
    // The dialog goes on while the server answers (it repaints, moves, can be closed); what the
    // attempt reads stays as it was typed.
    const HeldInputs held{txtaccount, txtuserpwd, txtcode, lblcode, Picsetup, Picture2};
    lbmsg->setText(QStringLiteral("正在连接服务器..."));
    const QString key = settings().requestKey;
    const std::optional<HttpResult> registered =
        Ask(CodeRegistrationUrl(s.gsBaseUrl, TimeHHNNSS(), lblcode->text(), key));
    if (!registered)
        return;  // the dialog was closed meanwhile
    if (registered->body != QLatin1String("ok")) {
        // A CRM that answers but refuses the code (often a RequestKey other than its own) is told
        // apart in the log from one that cannot be reached.
        if (registered->ok)
            qWarning("q5: the CRM did not take the verification code: it answered \"%s\" (HTTP %d)",
                     qPrintable(OneLogLine(registered->body)), registered->status);
        // The log has the certificate's faults; the agent learns that it was the certificate.
        lbmsg->setText(registered->certificateRefused
                           ? QStringLiteral("服务器证书不被信任！请检查服务器地址和证书")
                           : QStringLiteral("无法连接！请检查服务器地址和端口"));
        Piclogin->setEnabled(true);
        return;
    }
    // Handles pending events between the two requests. The login button is still disabled, so this
    // cannot start another attempt.
    QCoreApplication::processEvents();

    lbmsg->setText(QStringLiteral("正在验证工号密码..."));
    // Added before the password goes into the login request, so the scrubber knows it by the time
    // the request is made.
    sentSecrets().AddPassword(txtuserpwd->text().trimmed());
    const std::optional<HttpResult> answer =
        Ask(LoginUrl(s.gsBaseUrl, {account, txtuserpwd->text().trimmed(), txtcode->text().trimmed(),
                                   main.localMac, ext, TimeHHNNSS(), key}));
    if (answer)
        ActOnAnswer(answer->body, account);
}

std::optional<HttpResult> frmLogin::Ask(const QString& url) {
    // An empty optional means the dialog was closed while waiting, which differs from a failed
    // request: that still gives an HttpResult. Callers must test for it before going on.
    return LoadMainWindow().http().GetWhileShown(url, *this);
}

void frmLogin::ActOnAnswer(const QString& answer, const QString& account) {
    bool known = false;
    lbmsg->setText(LoginAnswerMessage(answer, &known));
    // Only exactly "0" or "1" is a success; "1" additionally sets the page in verifyUrl. The login
    // button stays disabled on this path because the dialog is about to close.
    if (answer == QLatin1String("0") || answer == QLatin1String("1")) {
        if (answer == QLatin1String("1"))
            LoadedMainWindow()->verifyUrl = QStringLiteral("verify.php");
        SuccessSteps();
        return;
    }
    Piclogin->setEnabled(true);
    // Empty text is how a failed request reads, so the hint appears only when the server gave no
    // answer.
    if (answer.isEmpty())
        Label2->show();
    if (answer == QLatin1String("errnum5")) {
        // The account is kept exactly as compared in ClientLockHolds, trimmed but with its letter
        // case unchanged.
        lockAccount = account;
        lockTime = services().clock->Now();
    }
    // An answer without a message of its own is shown word for word, so that a server error text
    // still reaches the agent.
    if (!known)
        services().boxes->Show({answer, QStringLiteral("登录错误"), MsgIcon::Error});
}

void frmLogin::SuccessSteps() {
    SessionRecord& s = session();
    const QString password = txtuserpwd->text().trimmed();
    s.gsExtension = txtfenji->text().trimmed();
    s.gsAccount = txtaccount->text().trimmed().toLower();
    // The lock screen compares what is typed there with this password. Both sides are trimmed, so
    // outer spaces make no difference.
    s.gsPassword.Set(password);
    // Needed before the request for other.dtm below, which lies under this folder. AboutVersionUrl
    // takes the same seven characters off again.
    s.gsBaseUrl += QStringLiteral("system/");
    isQuit = false;
    // Set before the password dialog and the next request, during which this dialog can be closed:
    // done() then leaves the main window open.
    loggedIn_ = true;
    if (!IsStrongPassword(password)) {
        frmnewPasswd dlg(this);
        // The result is not looked at; the login goes on whether or not the password was changed.
        dlg.exec();
    }
    MainWindowLink& main = LoadMainWindow();
    // Signed in already: a dialog closed meanwhile reads as a failed request (the defaults).
    const HttpResult dtm = Ask(s.gsBaseUrl + QStringLiteral("inc/ini/other.dtm")).value_or(HttpResult{});
    // The current intTelHide is passed in along with the reply and its success flag, and the
    // result is written back to the main window.
    const DisplayOptions options = ParseOtherDtm(dtm.body, dtm.ok, main.intTelHide);
    main.intTelHide = options.telHide;
    main.strWX = options.wx;
    ConfigureControl(main);
    accept();
    // The focus goes to the main window, but the workspace does not wait for a window manager to
    // give it: with one, without one, or after message boxes took the focus, it opens once now.
    main.form()->raise();
    main.form()->activateWindow();
    main.OpenWorkspace();
}

void frmLogin::ConfigureControl(MainWindowLink& main) {
    ControlHost* c = main.control();
    // Without a created control only the telephone set-up is left out; the login itself continues.
    if (!c || !c->isCreated())
        return;
    const QString ip = txtip->text().trimmed();
    const QString ext = txtfenji->text().trimmed();
    // In this order; each step that fails is skipped.
    c->PutProperty(q5::telvane::kRemoteHostIP, ip);
    c->PutProperty(q5::telvane::kRemotePort, txtport->text().trimmed().toLower());
    c->PutProperty(q5::telvane::kUserName, ext);
    c->PutProperty(q5::telvane::kPassword, QString());
    // The comparison is exact, so "admin" gives 15, while "Admin" or extension "1234" gives 6. The
    // cast fixes the value's type as a 16-bit integer.
    c->PutProperty(q5::telvane::kLoginType, static_cast<short>(ext == QLatin1String("admin") ? 15 : 6));
    c->PutProperty(q5::telvane::kUDPLocalPort, 5009);
    c->PutProperty(q5::telvane::kUDPRemoteHost, ip);
    c->PutProperty(q5::telvane::kUDPRemotePort, 1391);
    const SessionRecord& s = session();
    // Extension 1234 with account A7 gives "1234,a7", because SuccessSteps stored the account in
    // lower case. It must have filled both fields before this runs, and the same text goes into
    // the password calculation.
    const QString user = s.gsExtension + QLatin1Char(',') + s.gsAccount;
    c->Call(q5::telvane::kLogin, {user, main.PhoneLoginPassword(user, txtuserpwd->text().trimmed())});
}

void frmLogin::done(int r) {
    // Accepting, cancelling, the close box and an update all end here. After a login the condition
    // is false, so the session address and the main window are kept.
    if (isQuit && !loggedIn_) {
        // Closing the dialog ends the program: the main window goes without a question.
        session().gsBaseUrl.clear();
        if (MainWindowLink* main = LoadedMainWindow())
            main->form()->close();
    }
    QDialog::done(r);
}

void frmLogin::keyPressEvent(QKeyEvent* e) {
    // The form has no cancel button: Esc does not end the program.
    if (e->key() == Qt::Key_Escape) {
        // Accepting the event keeps it from travelling on to a parent, and returning early avoids
        // QDialog's own handling, which would reject the dialog.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
