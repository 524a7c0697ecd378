#include "CookieBridge.h"

#include <QDateTime>
#include <QNetworkCookieJar>
#include <QUrl>
#include <QWebEngineCookieStore>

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
        store_->setCookie(cookie, OriginOf(cookie));
    }
}

void CookieBridge::ClearAll() {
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
