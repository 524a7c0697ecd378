#pragma once
// Keeps the client's web requests and the browser on one set of cookies: a cookie the login
// request receives is sent by every page, and a cookie a page sets goes with the later requests.

#include <QHash>
#include <QNetworkCookie>
#include <QObject>
#include <QSet>
#include <functional>
#include <vector>

class QNetworkCookieJar;
class QUrl;
class QWebEngineCookieStore;

namespace q5 {

class CookieBridge : public QObject {
    Q_OBJECT
  public:
    // jar is the HTTP service's cookie jar; both outlive the bridge.
    CookieBridge(QWebEngineCookieStore* store, QNetworkCookieJar* jar, QObject* parent = nullptr);

    // The HTTP side stored (removed = false) or dropped a cookie. UI thread only.
    void FromHttp(const QNetworkCookie& cookie, bool removed);
    // Hands the browser every cookie the jar holds for url (for cookies stored before the bridge).
    void SeedFromJar(const QUrl& url);
    // Forgets every shared cookie on both sides (the browser options' "clear cookies").
    void ClearAll();
    // Runs then once the browser has taken every cookie handed to it (at the latest after timeoutMs),
    // so a page loaded from then on is sent them.
    void WhenSynced(std::function<void()> then, int timeoutMs = 3000);

  private:
    void FromBrowser(const QNetworkCookie& cookie, bool removed);
    // True when the cookie is already known with this value, i.e. the other side's echo.
    bool IsEcho(const QNetworkCookie& cookie, bool removed) const;
    void Remember(const QNetworkCookie& cookie, bool removed);

    QWebEngineCookieStore* store_;
    QNetworkCookieJar* jar_;
    void Confirmed(const QByteArray& key);
    void RunWaiters();

    QHash<QByteArray, QNetworkCookie> known_;
    QSet<QByteArray> pending_;  // handed to the browser, not yet confirmed by it
    std::vector<std::function<void()>> waiters_;
};

}  // namespace q5
