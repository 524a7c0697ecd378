/*
 * Shows the product, version and maker lines and lets the agent ask for a newer version.
 * CheckVersion sends the request through the main window's HTTP service and returns;
 * VersionAnswered receives the reply later and leaves its meaning to AboutVersionAnswered. The
 * object in versionCheck_ ties the two together: while it exists a check is waiting, and
 * destroying it gives the request up.
 */
#include "client/session/frmAbout.h"

#include <QEvent>

#include "client/platform/PlainText.h"
#include "client/platform/Services.h"
#include "client/platform/Shell.h"
#include "client/session/ClientSettings.h"
#include "client/session/MainWindowLink.h"
#include "client/session/Session.h"
#include "client/session/VersionCheck.h"

using namespace q5;

frmAbout::frmAbout(QWidget* parent) : BackgroundDialog(parent, true) {
    setWindowTitle(QStringLiteral("关于Q5系统"));
    setFixedSize(380, 250);
    const ClientSettings& cfg = settings();
    lblProduct = new PlainLabel(QStringLiteral("Q5电销系统客户端"), this);
    QFont big = lblProduct->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    lblProduct->setFont(big);
    lblVersion = new PlainLabel(
        QStringLiteral("当前版本:%1（软件包 %2）").arg(session().gsVersion, PackageVersion()), this);
    lblMaker = new PlainLabel(cfg.makerName, this);
    lblTel = new PlainLabel(cfg.makerTel, this);
    // The address is shown as text: a link of ours opens it through the shell service only.
    lblSite = new PlainLabel(QStringLiteral("网址：") + cfg.makerSiteUrl, this);
    lblSite->setCursor(Qt::PointingHandCursor);
    lblSite->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline"));
    QLabel* lines[] = {lblProduct, lblVersion, lblMaker, lblTel, lblSite};
    // Rows are 32 pixels apart and 28 high, so the fifth starts at 143 and ends at 171, clear of
    // the buttons at 195.
    for (int i = 0; i < 5; ++i)
        lines[i]->setGeometry(30, 15 + 32 * i, 330, 28);
    Command2 = new QPushButton(QStringLiteral("检测新版本"), this);
    Command2->setGeometry(60, 195, 110, 30);
    Command2->setAutoDefault(false);
    Command1 = new QPushButton(QStringLiteral("确   定"), this);
    Command1->setGeometry(210, 195, 110, 30);
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Command2, &QPushButton::clicked, this, &frmAbout::CheckVersion);
    // A label has no clicked signal, so the mouse release is caught in eventFilter.
    lblSite->installEventFilter(this);
    if (MainWindowLink* main = LoadedMainWindow()) {
        main->isRefresh = false;
        // move() places the top-left corner, so half the box's own size is taken off the main
        // window's centre.
        move(main->form()->geometry().center() - rect().center());
    }
}

bool frmAbout::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lblSite && e->type() == QEvent::MouseButtonRelease) {
        services().shell->OpenUrl(settings().makerSiteUrl);
        return true;
    }
    return BackgroundDialog::eventFilter(watched, e);
}

void frmAbout::CheckVersion() {
    MainWindowLink* main = LoadedMainWindow();
    // Without a main window there is no HTTP service to ask; an existing versionCheck_ means a
    // check is already waiting.
    if (!main || versionCheck_)
        return;
    versionCheck_ = std::make_unique<QObject>();
    Command2->setEnabled(false);
    // A failed request reads as empty text, as the check has always read it.
    main->http().GetLater(AboutVersionUrl(), versionCheck_.get(),
                          [this](const HttpResult& reply) { VersionAnswered(reply.body); });
}

void frmAbout::VersionAnswered(const QString& answer) {
    // Cleared before the answer is acted on, so the check counts as finished and the button can
    // start another.
    versionCheck_.reset();
    Command2->setEnabled(true);
    if (!AboutVersionAnswered(answer))
        return;
    // The window may have gone while the server was answering.
    if (MainWindowLink* main = LoadedMainWindow())
        main->form()->close();
}

void frmAbout::done(int result) {
    // Accepting, rejecting and the close box all lead here. Dropping the request first keeps a
    // late answer from showing a message for a closed box, and the button is ready if the box is
    // shown again.
    versionCheck_.reset();
    Command2->setEnabled(true);
    BackgroundDialog::done(result);
}
