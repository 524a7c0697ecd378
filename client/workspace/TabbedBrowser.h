#pragma once
// The tabbed browser of the workspace (TABWeb1): one QWebEngineView per tab, the first tab being
// the home tab. Every navigation of every frame of every tab is reported, and none is cancelled.
// A page's certificate is trusted exactly as the client's web requests trust it (Certificates.h).
// A page whose renderer grows beyond the memory bound is ended, and its tab says so.

#include <QString>
#include <QTabWidget>
#include <functional>
#include <memory>

class QPrinter;
class QWebEngineCertificateError;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace q5 {

class RendererWatchdog;

class TabbedBrowser : public QTabWidget {
    Q_OBJECT
  public:
    // The browser keeps its own in-memory profile, so nothing of a session is left on disk. A
    // renderer's resident memory is bounded by rendererBoundMiB (0: no bound).
    explicit TabbedBrowser(QWidget* parent = nullptr, qint64 rendererBoundMiB = 0);
    ~TabbedBrowser() override;

    void NavigateHome(const QString& address);
    void OpenTab(const QString& address);
    void GoForward();
    void GoBack();
    void RefreshPage();
    void StopPage();
    void PageSetupDialog();
    void PrintPreviewDialog();
    void PrintPage();
    // The home tab stays; closing it only blanks it, so the home commands keep a place to load into.
    void CloseActiveTab();

    QWebEngineProfile* profile() const { return profile_; }
    QWebEngineView* homeView() const;
    QWebEngineView* activeView() const;
    QWebEngineView* viewAt(int index) const;

    // Used by a page that opens a window: a new tab in front, whose page the caller fills.
    QWebEngineView* NewTab();

    // A page's own dialogs (alert, confirm, prompt, the files to choose) wait while `held` says so:
    // over the lock screen they would show what it covers and take the keyboard from it.
    void HoldPageDialogsWhile(std::function<bool()> held) { dialogsHeld_ = std::move(held); }

  signals:
    // address is the full address of the navigation, of the main frame or of any sub-frame.
    void TabBeforeNavigate(const QString& address);
    // command 1 forward, 2 back, for the active tab.
    void TabCommandStateChange(int command, bool enable);
    // A page asked to close its window; its tab has been made the active one.
    void TabWindowClosing();

  private:
    QWebEngineView* AddView(bool closable);
    void UpdateCommandStates();
    void OnWindowCloseRequested(QWebEngineView* view);
    void CloseTab(int index);
    void PrintActive();
    void OnCertificateError(const QWebEngineCertificateError& error);
    void ShowEnded(QWebEnginePage* page, qint64 residentMiB);
    // Waits while the pages' dialogs are held; false when the program leaves meanwhile.
    bool WaitToShowPageDialog() const;

    QWebEngineProfile* profile_ = nullptr;
    RendererWatchdog* watchdog_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    std::function<bool()> dialogsHeld_;
    bool canGoBack_ = false;
    bool canGoForward_ = false;
};

}  // namespace q5
