#include "QtHttpService.h"

#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRecursiveMutex>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <future>

namespace q5 {

// The jar is used by the worker thread (requests) and the UI thread (the browser's cookie store).
// The lock is recursive: setCookiesFromUrl calls the virtual insert/update/delete.
class LockedCookieJar : public QNetworkCookieJar {
  public:
    using QNetworkCookieJar::QNetworkCookieJar;
    void SetObserver(QtHttpService::CookieObserver observer) {
        QMutexLocker lock(&mutex_);
        observer_ = std::move(observer);
    }
    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override {
        QMutexLocker lock(&mutex_);
        return QNetworkCookieJar::cookiesForUrl(url);
    }
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override {
        QMutexLocker lock(&mutex_);
        return QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    }
    bool insertCookie(const QNetworkCookie& c) override {
        QMutexLocker lock(&mutex_);
        const bool done = QNetworkCookieJar::insertCookie(c);
        if (done)
            Notify(c, false);
        return done;
    }
    bool updateCookie(const QNetworkCookie& c) override {
        QMutexLocker lock(&mutex_);
        const bool done = QNetworkCookieJar::updateCookie(c);
        if (done)
            Notify(c, false);
        return done;
    }
    bool deleteCookie(const QNetworkCookie& c) override {
        QMutexLocker lock(&mutex_);
        const bool done = QNetworkCookieJar::deleteCookie(c);
        if (done)
            Notify(c, true);
        return done;
    }

  private:
    // Only changes that come from web answers (on the jar's own thread) are reported, so the
    // browser's own writes from the UI thread do not echo back to it.
    void Notify(const QNetworkCookie& c, bool removed) {
        if (observer_ && QThread::currentThread() == thread())
            observer_(c, removed);
    }

    mutable QRecursiveMutex mutex_;
    QtHttpService::CookieObserver observer_;
};

// The answer's charset when the server names one (a GBK page of an older CRM), else UTF-8.
QString DecodeBody(const QByteArray& bytes, const QString& contentType) {
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*\"?([A-Za-z0-9_.:-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = charset.match(contentType);
    if (m.hasMatch()) {
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

class HttpWorker : public QObject {
  public:
    HttpWorker(const HttpOptions& options, LockedCookieJar* jar) : options_(options) {
        manager_ = new QNetworkAccessManager(this);
        manager_->setCookieJar(jar);  // the manager owns the jar
        ssl_ = QSslConfiguration::defaultConfiguration();
        ssl_.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!options.extraCaFile.isEmpty()) {
            const auto extra = QSslCertificate::fromPath(options.extraCaFile, QSsl::Pem);
            if (extra.isEmpty())
                caWarning_ = QStringLiteral("no CA certificate in ") + options.extraCaFile;
            ssl_.addCaCertificates(extra);
        }
    }

    // Runs on the worker thread.
    void Fetch(const QString& url, std::promise<HttpResult>* done) {
        QNetworkRequest req{QUrl(url)};
        req.setSslConfiguration(ssl_);
        // Follows redirects, but never from https down to http.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        req.setTransferTimeout(options_.timeoutMs);
        QNetworkReply* reply = manager_->get(req);
        // The whole request has the time-out, also when a slow server keeps sending a little.
        QTimer::singleShot(options_.timeoutMs, reply, [reply] { reply->abort(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
            HttpResult r;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const bool transportOk =
                reply->error() == QNetworkReply::NoError ||
                (status.isValid() && reply->error() >= QNetworkReply::ContentAccessDenied);
            if (transportOk && status.isValid()) {
                r.ok = true;
                r.status = status.toInt();
                r.body = DecodeBody(reply->readAll(),
                                    reply->header(QNetworkRequest::ContentTypeHeader).toString());
            } else {
                r.error = reply->errorString();
            }
            reply->deleteLater();
            done->set_value(std::move(r));
        });
    }

    QNetworkCookieJar* jar() const { return manager_->cookieJar(); }

  private:
    HttpOptions options_;
    QNetworkAccessManager* manager_;
    QSslConfiguration ssl_;
    QString caWarning_;
};

QtHttpService::QtHttpService(HttpOptions options) : options_(std::move(options)) {
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("q5-http"));
    jar_ = new LockedCookieJar;
    worker_ = new HttpWorker(options_, jar_);
    worker_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
}

QtHttpService::~QtHttpService() {
    thread_->quit();
    thread_->wait();
}

QNetworkCookieJar* QtHttpService::cookieJar() const {
    return jar_;
}

void QtHttpService::SetCookieObserver(CookieObserver observer) {
    jar_->SetObserver(std::move(observer));
}

HttpResult QtHttpService::Get(const QString& url) {
    const QUrl u(url);
    if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https"))) {
        HttpResult r;
        r.error = QStringLiteral("not a web address");
        return r;
    }
    busy_ = true;
    std::promise<HttpResult> done;
    std::future<HttpResult> answer = done.get_future();
    QMetaObject::invokeMethod(
        worker_, [this, url, &done] { worker_->Fetch(url, &done); }, Qt::QueuedConnection);
    HttpResult r = answer.get();
    busy_ = false;
    return r;
}

}  // namespace q5
