#pragma once
// Synchronous web requests of the client (the "Inet1" of the main window).

#include <QString>

class QNetworkCookieJar;

namespace q5 {

struct HttpResult {
    bool ok = false;  // a response arrived (any status); false for network/TLS failure or time-out
    int status = 0;   // HTTP status code when ok
    QString body;     // response body as text: its charset, else UTF-8 or the code page; empty when !ok
    QString error;    // reason when !ok, for the log
    bool certificateRefused = false;  // !ok because the server's certificate is not trusted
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
    int timeoutMs = 15000;  // for the whole request, however the server trickles
    // Far above any answer word, figures line or other.dtm: a longer answer fails the request and
    // the rest is not read.
    qsizetype maxBodyBytes = 512 * 1024;
    // An answer that takes this long is logged, so that a slow server shows as the cause of a wait.
    int slowAnswerMs = 2000;
    QString extraCaFile;  // PEM file with CA certificates trusted besides the system ones
    QString codePage = QStringLiteral("GBK");  // of answers that name no charset and are not UTF-8
};

}  // namespace q5
