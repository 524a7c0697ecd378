#pragma once
// The programs' own web requests (the client's, the updater's download) are answered by the server
// they were sent to: a redirect is followed on the same scheme, host and port only. A redirect to
// anywhere else ends the request as failed, before anything is sent there.

#include <QString>

class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace q5::base {

void StayOnServer(QNetworkRequest& request);
// The reply ended at a redirect that left its server.
bool LeftServer(const QNetworkReply& reply);
// For the log: "redirect to http://host:port/path refused".
QString RefusedRedirect(const QNetworkReply& reply);
// Where a request goes, for the log: never its query, which may carry keys and password digests.
QString LoggedAddress(const QUrl& url);

}  // namespace q5::base
