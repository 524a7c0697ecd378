/*
 * Keeps a web request on the server it was sent to and words the log text about it; a refused
 * redirect's target is stripped the same way as a plain address.
 */
#include "base/qt/WebOrigin.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace q5::base {

void StayOnServer(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
}

bool LeftServer(const QNetworkReply& reply) {
    return reply.error() == QNetworkReply::InsecureRedirectError;
}

QString RefusedRedirect(const QNetworkReply& reply) {
    // Location may be relative: "/login" is resolved against the address that replied, so the log
    // names a full target.
    const QUrl target = reply.url().resolved(QUrl(QString::fromLatin1(reply.rawHeader("Location"))));
    return QStringLiteral("redirect to ") + LoggedAddress(target) + QStringLiteral(" refused");
}

QString LoggedAddress(const QUrl& url) {
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

}  // namespace q5::base
