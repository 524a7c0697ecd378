#include "frmMain.h"

#include <QCloseEvent>
#include <QFile>

#include "ClientSettings.h"
#include "Clock.h"
#include "MessageBoxes.h"
#include "ProgramFolder.h"
#include "Services.h"
#include "Session.h"
#include "SubMain.h"
#include "TelvaneIds.h"

using namespace q5;

namespace {
frmMain* g_main = nullptr;
}

frmMain* frmMain::instance() {
    return g_main;
}

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    g_main = this;
    setAttribute(Qt::WA_DeleteOnClose);
    resize(874, 502);
    HttpOptions http;
    http.timeoutMs = settings().httpTimeoutMs;
    http.extraCaFile = settings().caFile;
    Inet1 = std::make_unique<QtHttpService>(http);
    Telvane1 = new ControlHost(this);
    Form_Load();
}

frmMain::~frmMain() {
    if (Telvane1)
        Telvane1->Close();
    if (g_main == this)
        g_main = nullptr;
}

void frmMain::Form_Load() {
    isCtiLogin = false;
    isRefresh = true;
    session().gsBaseUrl = QStringLiteral("about:blank");
    setWindowTitle(QStringLiteral("Q5电销系统客户端【%1】【未连接CTI服务器】").arg(session().gsVersion));
    // A missing control leaves the window usable; the CTI parts then stay off.
    Telvane1->Create(QString::fromLatin1(telvane::kClassId), QString::fromLatin1(telvane::kProgId));
    lockInt = ReadLockIni();
}

short frmMain::ReadLockIni() const {
    QFile f(ProgramFolder() + QStringLiteral("lock.ini"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QString first = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n")).value(0);
    bool ok = false;
    const int minutes = first.trimmed().toInt(&ok);
    // A first line that is not a whole number reads as "never".
    return ok && minutes > 0 && minutes <= 32767 ? static_cast<short>(minutes) : 0;
}

void frmMain::SignOut() {
    const QString base = session().gsBaseUrl;
    if (base.contains(QStringLiteral("/system/")) && !Inet1->StillExecuting())
        Inet1->OpenUrl(base + QStringLiteral("logout.php?t=") + TimeYYYYMMDDHHNNSS());
    if (isCtiLogin && Telvane1->isCreated())
        Telvane1->Call(telvane::kLogout);
}

void frmMain::closeEvent(QCloseEvent* e) {
    const QString base = session().gsBaseUrl;
    if (base.isEmpty() || base == QLatin1String("about:blank")) {
        e->accept();
        return;
    }
    MessageBoxRequest ask{QStringLiteral("真的确认退出Q5客户端吗？"),
                          QStringLiteral("确认退出"),
                          MsgIcon::Question,
                          MsgButtons::OkCancel,
                          true,
                          true};
    if (services().boxes->Show(ask) != MsgResult::Ok) {
        e->ignore();
        return;
    }
    SignOut();
    e->accept();
}
