#pragma once
// Synchronous web requests of the client (the "Inet1" of the main window).

#include <QString>

class QNetworkCookieJar;

namespace q5 {

struct HttpResult {
    bool ok = false;  // a response arrived (any status); false for network/TLS failure or time-out
    int status = 0;   // HTTP status code when ok
    QString body;     // response body as text (UTF-8); empty when !ok
    QString error;    // reason when !ok, for the log
};

class IHttpService {
  public:
    virtual ~IHttpService() = default;
    // GET url and wait for the whole answer. The calling thread runs no other handler meanwhile.
    virtual HttpResult Get(const QString& url) = 0;
    // Body text of a GET; a failed request reads as empty text.
    QString OpenUrl(const QString& url) { return Get(url).body; }
    // True while an earlier Get has not finished.
    virtual bool StillExecuting() const = 0;
};

struct HttpOptions {
    int timeoutMs = 15000;
    QString extraCaFile;  // PEM file with CA certificates trusted besides the system ones
};

}  // namespace q5
