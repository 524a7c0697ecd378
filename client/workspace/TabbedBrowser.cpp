#include "client/workspace/TabbedBrowser.h"

#include <QEventLoop>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTabBar>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>
#include <functional>

#include "client/platform/Certificates.h"
#include "client/platform/PlainText.h"
#include "client/platform/Services.h"
#include "client/platform/Shell.h"
#include "client/workspace/RendererWatchdog.h"

namespace q5 {

namespace {

// Schemes the web engine opens in the page; any other (mailto:, tel: ...) it leaves to the desktop.
bool EngineOpensItself(const QUrl& url) {
    static const QStringList own = {QStringLiteral("http"),
                                    QStringLiteral("https"),
                                    QStringLiteral("ws"),
                                    QStringLiteral("wss"),
                                    QStringLiteral("file"),
                                    QStringLiteral("data"),
                                    QStringLiteral("blob"),
                                    QStringLiteral("about"),
                                    QStringLiteral("javascript"),
                                    QStringLiteral("filesystem"),
                                    QStringLiteral("ftp"),
                                    QStringLiteral("qrc"),
                                    QStringLiteral("view-source"),
                                    QStringLiteral("chrome"),
                                    QStringLiteral("chrome-error"),
                                    QStringLiteral("devtools"),
                                    QStringLiteral("chrome-extension")};
    return own.contains(url.scheme()) ||
           !QWebEngineUrlScheme::schemeByName(url.scheme().toLatin1()).name().isEmpty();
}

// A page that reports every navigation request, whatever frame makes it, and lets it go ahead; its
// own dialogs show once the browser lets them.
class ObservedPage : public QWebEnginePage {
  public:
    using NavigationHook = std::function<void(const QUrl&)>;
    using WindowHook = std::function<QWebEnginePage*()>;
    using DialogHook = std::function<bool()>;  // waits until a dialog may show; false: never

    ObservedPage(QWebEngineProfile* profile, NavigationHook onNavigate, WindowHook onNewWindow,
                 DialogHook beforeDialog, QObject* parent)
        : QWebEnginePage(profile, parent),
          onNavigate_(std::move(onNavigate)),
          onNewWindow_(std::move(onNewWindow)),
          beforeDialog_(std::move(beforeDialog)) {}

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        onNavigate_(url);
        if (!EngineOpensItself(url)) {
            // The engine would hand it to the desktop with q5's own umask; the agent's mail program
            // or dialler is not q5's to restrict.
            services().shell->OpenOutside(url);
            return false;
        }
        return true;
    }

    // The engine loads the requested address into the page returned here. The window type is
    // ignored, so pop-ups and background tabs alike become a tab in front.
    QWebEnginePage* createWindow(WebWindowType) override { return onNewWindow_(); }

    void javaScriptAlert(const QUrl& origin, const QString& message) override {
        if (beforeDialog_())
            QWebEnginePage::javaScriptAlert(origin, message);
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override {
        return beforeDialog_() && QWebEnginePage::javaScriptConfirm(origin, message);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                          QString* result) override {
        return beforeDialog_() && QWebEnginePage::javaScriptPrompt(origin, message, defaultValue, result);
    }
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override {
        return beforeDialog_() ? QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes)
                               : QStringList();
    }

  private:
    NavigationHook onNavigate_;
    WindowHook onNewWindow_;
    DialogHook beforeDialog_;
};

const int kTabTitleChars = 24;
const int kPrintTimeoutMs = 60000;
const int kRendererCheckMs = 1000;
const int kHeldDialogCheckMs = 200;

// What an ended page's tab shows instead: it holds none of the page's text or address, so the
// navigation to it carries no marker of a CRM page.
QString EndedPageHtml(qint64 boundMiB, qint64 residentMiB) {
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>页面已关闭</title></head><body>"
               "<h3>此页面占用内存过多（%1 MB，上限%2 MB），已被关闭，以免拖慢整台电脑。</h3>"
               "<p>请点“刷新”或“主页”重新打开；如果仍然如此，请联系系统管理员。</p></body></html>")
        .arg(residentMiB)
        .arg(boundMiB);
}

}  // namespace

TabbedBrowser::TabbedBrowser(QWidget* parent, qint64 rendererBoundMiB)
    : QTabWidget(parent),
      profile_(new QWebEngineProfile(this)),
      watchdog_(new RendererWatchdog(rendererBoundMiB, kRendererCheckMs, this)),
      printer_(std::make_unique<QPrinter>()) {
    setObjectName(QStringLiteral("TABWeb1"));
    connect(watchdog_, &RendererWatchdog::pageEnded, this, &TabbedBrowser::ShowEnded);
    setTabsClosable(true);
    setMovable(false);
    setDocumentMode(true);
    AddView(false);
    connect(this, &QTabWidget::tabCloseRequested, this, &TabbedBrowser::CloseTab);
    connect(this, &QTabWidget::currentChanged, this, &TabbedBrowser::UpdateCommandStates);
}

TabbedBrowser::~TabbedBrowser() {
    // Nobody is told about tabs going away with the browser.
    blockSignals(true);
    disconnect(this, nullptr, nullptr, nullptr);
    // Pages must go before the profile they were made with.
    while (count() > 0) {
        QWidget* w = widget(0);
        // removeTab only takes the view out of the tab widget. It has to be deleted separately,
        // and its page goes with it as its child.
        removeTab(0);
        // Deleted at once: deleteLater would leave the page alive until after the profile, a child
        // of the browser, is gone.
        delete w;
    }
}

QWebEngineView* TabbedBrowser::AddView(bool closable) {
    auto* view = new QWebEngineView;
    auto* page = new ObservedPage(
        profile_,
        [this](const QUrl& url) {
            // Reported after the request returns: handlers may open dialogs, which must not run
            // inside the engine's navigation callback.
            const QString address = url.toString();
            QTimer::singleShot(0, this, [this, address] { emit TabBeforeNavigate(address); });
        },
        [this]() -> QWebEnginePage* { return NewTab()->page(); }, [this] { return WaitToShowPageDialog(); },
        view);
    view->setPage(page);
    watchdog_->Watch(page);
    const int index = addTab(view, QStringLiteral("about:blank"));
    if (!closable) {
        tabBar()->setTabButton(index, QTabBar::RightSide, nullptr);
        tabBar()->setTabButton(index, QTabBar::LeftSide, nullptr);
    }
    connect(view, &QWebEngineView::titleChanged, this, [this, view](const QString& title) {
        const int i = indexOf(view);
        if (i >= 0) {
            setTabText(i, title.size() > kTabTitleChars ? title.left(kTabTitleChars) + u'…' : title);
            setTabToolTip(i, PlainToolTip(title));
        }
    });
    connect(view, &QWebEngineView::urlChanged, this, &TabbedBrowser::UpdateCommandStates);
    connect(view, &QWebEngineView::loadFinished, this, &TabbedBrowser::UpdateCommandStates);
    connect(page, &QWebEnginePage::windowCloseRequested, this,
            [this, view] { OnWindowCloseRequested(view); });
    connect(page, &QWebEnginePage::certificateError, this, &TabbedBrowser::OnCertificateError);
    return view;
}

bool TabbedBrowser::WaitToShowPageDialog() const {
    if (!dialogsHeld_ || !dialogsHeld_()) {
        return true;
    }
    // The engine waits for the answer, as it does for the dialog itself. Leaving the program ends
    // every loop, this one too, while the dialogs are still held.
    QEventLoop wait;
    QTimer check;
    connect(&check, &QTimer::timeout, &wait, [this, &wait] {
        if (!dialogsHeld_()) {
            wait.quit();
        }
    });
    check.start(kHeldDialogCheckMs);
    wait.exec();
    return !dialogsHeld_();
}

// Making the new view current also refreshes the command states through currentChanged.
QWebEngineView* TabbedBrowser::NewTab() {
    QWebEngineView* view = AddView(true);
    setCurrentWidget(view);
    return view;
}

QWebEngineView* TabbedBrowser::homeView() const {
    return viewAt(0);
}

QWebEngineView* TabbedBrowser::activeView() const {
    return qobject_cast<QWebEngineView*>(currentWidget());
}

// Null when no tab has this index.
QWebEngineView* TabbedBrowser::viewAt(int index) const {
    return qobject_cast<QWebEngineView*>(widget(index));
}

void TabbedBrowser::NavigateHome(const QString& address) {
    homeView()->setUrl(QUrl(address));
    setCurrentIndex(0);
}

void TabbedBrowser::OpenTab(const QString& address) {
    NewTab()->setUrl(QUrl(address));
}

void TabbedBrowser::GoForward() {
    if (QWebEngineView* v = activeView()) {
        v->forward();
    }
}

void TabbedBrowser::GoBack() {
    if (QWebEngineView* v = activeView()) {
        v->back();
    }
}

void TabbedBrowser::RefreshPage() {
    if (QWebEngineView* v = activeView()) {
        v->reload();
    }
}

void TabbedBrowser::StopPage() {
    if (QWebEngineView* v = activeView()) {
        v->stop();
    }
}

// The dialog changes printer_ itself, so the chosen paper and margins also apply to the later
// preview and print.
void TabbedBrowser::PageSetupDialog() {
    QPageSetupDialog dialog(printer_.get(), this);
    dialog.exec();
}

// Returns only when printing has finished or the time limit has passed, while the nested event
// loop keeps the window responding.
void TabbedBrowser::PrintActive() {
    QWebEngineView* v = activeView();
    if (!v) {
        return;
    }
    // The engine prints asynchronously; the printer must stay untouched until it is done.
    QEventLoop wait;
    connect(v, &QWebEngineView::printFinished, &wait, &QEventLoop::quit);
    // A printer that never answers must not hold the window for good.
    QTimer::singleShot(kPrintTimeoutMs, &wait, &QEventLoop::quit);
    v->print(printer_.get());
    wait.exec();
}

void TabbedBrowser::PrintPreviewDialog() {
    QPrintPreviewDialog dialog(printer_.get(), this);
    // The printer handed over is the one the dialog was built with, so PrintActive can use
    // printer_. It has to block, because the preview shows what has been painted when this call
    // returns.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter*) { PrintActive(); });
    dialog.exec();
}

void TabbedBrowser::PrintPage() {
    QPrintDialog dialog(printer_.get(), this);
    if (dialog.exec() == QDialog::Accepted) {
        PrintActive();
    }
}

void TabbedBrowser::CloseActiveTab() {
    CloseTab(currentIndex());
}

// Serves the tab's close button and CloseActiveTab, whose index is -1 when there is no tab.
void TabbedBrowser::CloseTab(int index) {
    if (index < 0) {
        return;
    }
    if (index == 0) {
        homeView()->setUrl(QUrl(QStringLiteral("about:blank")));
        return;
    }
    QWidget* w = widget(index);
    removeTab(index);
    // Deferred because the call may come from inside a signal of the very page that is being
    // closed.
    w->deleteLater();
}

void TabbedBrowser::OnWindowCloseRequested(QWebEngineView* view) {
    // The answer closes the active tab, so the asking page's tab has to be the active one.
    if (indexOf(view) < 0) {
        return;
    }
    setCurrentWidget(view);
    emit TabWindowClosing();
}

void TabbedBrowser::OnCertificateError(const QWebEngineCertificateError& error) {
    // The engine has its own store and knows nothing of CaFile: the page is shown exactly when the
    // client's web requests would trust the same certificate for the same host.
    QWebEngineCertificateError decision = error;
    const QList<QSslError> problems = VerifyServerCertificate(error.certificateChain(), error.url().host());
    // Both must hold: our own check finds no problem, and the engine allows its verdict to be
    // overridden.
    if (problems.isEmpty() && error.isOverridable()) {
        decision.acceptCertificate();
        return;
    }
    // The engine's description comes first, so the log names a reason even when our own check
    // found none.
    QStringList reasons{error.description()};
    for (const QSslError& p : problems)
        reasons << p.errorString();
    qWarning("q5: the browser refused the certificate of %s: %s",
             qPrintable(error.url().adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString()),
             qPrintable(reasons.join(QStringLiteral("; "))));
    decision.rejectCertificate();
}

void TabbedBrowser::ShowEnded(QWebEnginePage* page, qint64 residentMiB) {
    page->setHtml(EndedPageHtml(watchdog_->boundMiB(), residentMiB));
}

// Signals only changes. Going from a tab with a back history to a fresh one emits (2, false) once;
// further calls stay silent.
void TabbedBrowser::UpdateCommandStates() {
    QWebEngineView* v = activeView();
    const bool forward = v && v->history()->canGoForward();
    const bool back = v && v->history()->canGoBack();
    if (forward != canGoForward_) {
        // Stored before the signal, so a handler that leads back here sees the new state and does
        // not emit it again.
        canGoForward_ = forward;
        emit TabCommandStateChange(1, forward);
    }
    if (back != canGoBack_) {
        canGoBack_ = back;
        emit TabCommandStateChange(2, back);
    }
}

}  // namespace q5
