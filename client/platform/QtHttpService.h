#pragma once
// IHttpService on Qt Network. Requests run on a worker thread while the caller waits, so no other
// handler of the UI thread runs during a request. Certificates are always verified; a redirect
// from https to http is refused.

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "client/platform/HttpService.h"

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
    bool StillExecuting() const override { return busy_.load(); }

    // The one cookie store of the client; safe to use from the UI thread (the browser shares it).
    QNetworkCookieJar* cookieJar() const;
    // Told of every cookie that a web answer stores (removed false) or deletes or expires (removed
    // true); runs on the request thread. Writes made from other threads are not reported.
    using CookieObserver = std::function<void(const QNetworkCookie& cookie, bool removed)>;
    void SetCookieObserver(CookieObserver observer);
    const HttpOptions& options() const { return options_; }

  private:
    HttpOptions options_;
    std::atomic<bool> busy_{false};
    std::unique_ptr<QThread> thread_;
    LockedCookieJar* jar_ = nullptr;  // owned by the worker's manager
    HttpWorker* worker_ = nullptr;    // lives on thread_
};

}  // namespace q5
