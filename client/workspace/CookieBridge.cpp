/*
 * Mirrors cookies between the browser's cookie store and the HTTP side's jar. A change on either
 * side arrives at its own entry point, FromBrowser or FromHttp, is compared with the shared record
 * known_, and is passed on only when it tells something new; that check stops a change from
 * circling between the two. Cookies handed to the browser also wait in pending_ until the store
 * reports them, and WhenSynced holds its callback back until that set is empty or the time is up.
 */
#include "client/workspace/CookieBridge.h"

#include <QDateTime>
#include <QNetworkCookieJar>
#include <QTimer>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <memory>

namespace q5 {

namespace {

QString BareDomain(const QNetworkCookie& c) {
    QString d = c.domain();
    if (d.startsWith(u'.')) {
        d.remove(0, 1);
    }
    return d;
}

QByteArray KeyOf(const QNetworkCookie& c) {
    // BareDomain drops the leading dot, so a cookie sid with path / has the key sid;example.com;/
    // both for .example.com and for example.com.
    return c.name() + ';' + BareDomain(c).toUtf8() + ';' + c.path().toUtf8();
}

QUrl OriginOf(const QNetworkCookie& c) {
    QUrl origin;
    origin.setScheme(c.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(BareDomain(c));
    origin.setPath(c.path().isEmpty() ? QStringLiteral("/") : c.path());
    return origin;
}

}  // namespace

CookieBridge::CookieBridge(QWebEngineCookieStore* store, QNetworkCookieJar* jar, QObject* parent)
    : QObject(parent), store_(store), jar_(jar) {
    connect(store_, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie& c) { FromBrowser(c, false); });
    connect(store_, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& c) { FromBrowser(c, true); });
}

bool CookieBridge::IsEcho(const QNetworkCookie& cookie, bool removed) const {
    const auto it = known_.constFind(KeyOf(cookie));
    if (removed) {
        // A removal is an echo when the cookie is already gone from known_, since Remember drops
        // it before the other side is told.
        return it == known_.constEnd();
    }
    return it != known_.constEnd() && it->value() == cookie.value() &&
           it->expirationDate() == cookie.expirationDate();
}

void CookieBridge::Remember(const QNetworkCookie& cookie, bool removed) {
    if (removed) {
        known_.remove(KeyOf(cookie));
    } else {
        known_.insert(KeyOf(cookie), cookie);
    }
}

void CookieBridge::FromBrowser(const QNetworkCookie& cookie, bool removed) {
    if (!removed) {
        // Comes before the echo test, because the browser's report of a cookie from FromHttp is
        // itself an echo and would return with the key still pending.
        Confirmed(KeyOf(cookie));
    }
    if (IsEcho(cookie, removed)) {
        return;
    }
    Remember(cookie, removed);
    if (removed) {
        jar_->deleteCookie(cookie);
    } else {
        jar_->insertCookie(cookie);
    }
}

void CookieBridge::FromHttp(const QNetworkCookie& cookie, bool removed) {
    if (IsEcho(cookie, removed)) {
        return;
    }
    Remember(cookie, removed);
    if (removed) {
        store_->deleteCookie(cookie, OriginOf(cookie));
    } else {
        pending_.insert(KeyOf(cookie));
        store_->setCookie(cookie, OriginOf(cookie));
    }
}

void CookieBridge::Confirmed(const QByteArray& key) {
    if (pending_.remove(key) && pending_.isEmpty()) {
        RunWaiters();
    }
}

void CookieBridge::RunWaiters() {
    std::vector<std::function<void()>> waiting;
    // Swapped out first, so a callback that calls WhenSynced again cannot change the list being
    // walked.
    waiting.swap(waiters_);
    for (auto& w : waiting) {
        w();
    }
}

void CookieBridge::WhenSynced(std::function<void()> then, int timeoutMs) {
    if (pending_.isEmpty()) {
        then();
        return;
    }
    // A cookie the browser refuses never comes back; the page then loads without it.
    auto once = std::make_shared<bool>(false);
    // The copies in waiters_ and in the timer share the flag, so then runs once, whichever comes
    // first.
    auto run = [once, then = std::move(then)] {
        if (!*once) {
            *once = true;
            then();
        }
    };
    waiters_.push_back(run);
    QTimer::singleShot(timeoutMs, this, [this, run] {
        pending_.clear();
        run();
    });
}

void CookieBridge::ClearAll() {
    pending_.clear();
    for (const QNetworkCookie& c : std::as_const(known_)) {
        jar_->deleteCookie(c);
    }
    known_.clear();
    store_->deleteAllCookies();
}

void CookieBridge::SeedFromJar(const QUrl& url) {
    for (const QNetworkCookie& c : jar_->cookiesForUrl(url)) {
        FromHttp(c, false);
    }
}

}  // namespace q5
