#pragma once
// IHttpService on Qt Network. Requests run on a worker thread. Get waits for the answer, so no
// other handler of the calling thread runs meanwhile; GetWhileShown waits while the thread's events
// run (the modal login, whose dialog repaints, moves and can be closed meanwhile); GetLater lets the
// window go on and hands the answer over later, on the window's thread. Certificates are always
// verified; a redirect is followed on the request's own scheme, host and port only (WebOrigin.h).

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "client/platform/HttpService.h"

class QDialog;
class QThread;
class QNetworkAccessManager;
class QNetworkCookie;

namespace q5 {

class LockedCookieJar;
class HttpWorker;

class QtHttpService : public IHttpService {
  public:
    explicit QtHttpService(HttpOptions options = {});
    ~QtHttpService() override;

    HttpResult Get(const QString& url) override;
    // GET url and wait for the answer while this thread's events run, so that `form` stays
    // responsive; the caller disables what must not be used meanwhile (HeldInputs). nullopt when
    // the form finishes (is closed) first: the request ends there. Call it on the service's thread.
    std::optional<HttpResult> GetWhileShown(const QString& url, QDialog& form);
    // True while a Get or a GetLater has not been answered.
    bool StillExecuting() const override { return running_.load() > 0; }

    // Sends the GET and returns at once; done runs on context's thread once the answer (or the
    // failure) is in. Every request is sent once, never retried. When context goes before the
    // answer, the request ends there (cancelled) and done never runs. Call it on the thread the
    // service was made on.
    using Answer = std::function<void(const HttpResult& result)>;
    void GetLater(const QString& url, QObject* context, Answer done);
    // The GetLater requests still running end now as failed requests ("cancelled"); their answers
    // are no longer read.
    void CancelLater();

    // The one cookie store of the client; safe to use from the UI thread (the browser shares it).
    QNetworkCookieJar* cookieJar() const;
    // Told of every cookie that a web answer stores (removed false) or deletes or expires (removed
    // true); runs on the request thread. Writes made from other threads are not reported.
    using CookieObserver = std::function<void(const QNetworkCookie& cookie, bool removed)>;
    void SetCookieObserver(CookieObserver observer);
    const HttpOptions& options() const { return options_; }

  private:
    HttpOptions options_;
    std::atomic<int> running_{0};
    quint64 lastLaterId_ = 0;  // on the constructing thread
    std::unique_ptr<QThread> thread_;
    LockedCookieJar* jar_ = nullptr;  // owned by the worker's manager
    HttpWorker* worker_ = nullptr;    // lives on thread_
    // Lives on the constructing thread: the answers of GetLater are posted to it.
    std::unique_ptr<QObject> home_;
};

}  // namespace q5
