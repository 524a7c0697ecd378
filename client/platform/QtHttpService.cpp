#include "client/platform/QtHttpService.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRecursiveMutex>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <future>
#include <vector>

#include "base/qt/WebOrigin.h"
#include "client/platform/CallsUnderWay.h"
#include "client/platform/Certificates.h"
#include "client/platform/Inflater.h"
#include "client/platform/LegacyText.h"

namespace q5 {

// The jar is used by the worker thread (requests) and the UI thread (the browser's cookie store).
// The lock is recursive: setCookiesFromUrl calls the virtual insert/update/delete. The observer hears
// of a change once the outermost change has let the lock go, so it may use the jar itself.
class LockedCookieJar : public QNetworkCookieJar {
  public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // Once it returns, the old observer is not telling of a change any more.
    void SetObserver(QtHttpService::CookieObserver observer) {
        {
            QMutexLocker lock(&mutex_);
            observer_ = std::move(observer);
        }
        telling_.WaitUntilNone();
    }
    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override {
        QMutexLocker lock(&mutex_);
        return QNetworkCookieJar::cookiesForUrl(url);
    }
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override {
        return Change([&] { return QNetworkCookieJar::setCookiesFromUrl(cookies, url); });
    }
    bool insertCookie(const QNetworkCookie& c) override {
        return Change([&] { return Note(QNetworkCookieJar::insertCookie(c), c, false); });
    }
    bool updateCookie(const QNetworkCookie& c) override {
        return Change([&] { return Note(QNetworkCookieJar::updateCookie(c), c, false); });
    }
    bool deleteCookie(const QNetworkCookie& c) override {
        return Change([&] { return Note(QNetworkCookieJar::deleteCookie(c), c, true); });
    }

  private:
    struct Told {
        QNetworkCookie cookie;
        bool removed;
    };

    template <class Changing>
    bool Change(Changing changing) {
        std::vector<Told> told;
        QtHttpService::CookieObserver observer;
        bool done = false;
        {
            QMutexLocker lock(&mutex_);
            ++depth_;
            done = changing();
            if (--depth_ > 0)
                return done;  // the outermost change tells
            told.swap(noted_);
            if (told.empty() || !observer_)
                return done;
            observer = observer_;
            telling_.Begin();
        }
        for (const Told& t : told)
            observer(t.cookie, t.removed);
        telling_.End();
        return done;
    }

    // Under the lock. Only changes that come from web answers (on the jar's own thread) are reported,
    // so the browser's own writes from the UI thread do not echo back to it.
    bool Note(bool done, const QNetworkCookie& c, bool removed) {
        if (done && QThread::currentThread() == thread())
            noted_.push_back({c, removed});
        return done;
    }

    mutable QRecursiveMutex mutex_;
    QtHttpService::CookieObserver observer_;
    int depth_ = 0;            // changes under way on the thread holding the lock
    std::vector<Told> noted_;  // by them, for the observer
    CallsUnderWay telling_;    // the observer's calls, outside the lock
};

namespace {

// An answer is read in the charset it names; one that names none (an older PHP server answering
// in GBK) is UTF-8 when it is valid UTF-8, else the workstation's code page.
QString DecodeBody(const QByteArray& bytes, const QString& contentType, const QString& codePage) {
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*\"?([A-Za-z0-9_.:-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = charset.match(contentType);
    QString text;
    if (m.hasMatch() && DecodeInCharset(bytes, m.captured(1), &text))
        return text;
    return DecodeLegacyText(bytes, codePage);
}

// What one request has collected so far, on the worker thread.
struct Transfer {
    quint64 laterId = 0;                 // of a GetLater request, which can be cancelled; 0 for a Get
    QByteArray body;                     // as the server meant it: a compressed answer inflated
    std::unique_ptr<Inflater> inflater;  // of a gzip or deflate answer, once its headers are in
    bool encodingKnown = false;
    QStringList certificateProblems;
    QString refused;  // why the answer is not read further (too long, an encoding q5 does not read)
    bool cancelled = false;
    QElapsedTimer sent;
};

constexpr qint64 kReadChunk = 64 * 1024;

// Takes what the reply holds so far into the transfer; false once the answer is refused (the
// caller aborts the reply: nothing more is read). A compressed answer counts by its inflated size,
// so a few KiB that inflate to gigabytes end at the bound as any long answer does.
bool Collect(QNetworkReply& reply, Transfer& t, qsizetype limit) {
    if (!t.refused.isEmpty())
        return false;
    if (!t.encodingKnown) {
        t.encodingKnown = true;
        const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed();
        if (IsInflatable(encoding))
            t.inflater = std::make_unique<Inflater>();
        else if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0)
            t.refused = QStringLiteral("the answer is encoded as \"%1\", which is not read")
                            .arg(QString::fromLatin1(encoding.left(40)));
    }
    while (t.refused.isEmpty() && reply.bytesAvailable() > 0) {
        if (!t.inflater) {
            t.body += reply.read(limit + 1 - t.body.size());
        } else if (t.inflater->Feed(reply.read(kReadChunk), &t.body, limit + 1) ==
                   Inflater::Result::Corrupt) {
            t.refused = QStringLiteral("the answer is no readable gzip or deflate stream");
        }
        if (t.body.size() > limit)
            t.refused = QStringLiteral("the answer is longer than %1 bytes%2; the rest was not read")
                            .arg(limit)
                            .arg(t.inflater ? QStringLiteral(" once inflated") : QString());
    }
    return t.refused.isEmpty();
}

}  // namespace

class HttpWorker : public QObject {
  public:
    HttpWorker(const HttpOptions& options, LockedCookieJar* jar) : options_(options) {
        manager_ = new QNetworkAccessManager(this);
        manager_->setCookieJar(jar);  // the manager owns the jar
        ssl_ = QSslConfiguration::defaultConfiguration();
        ssl_.setPeerVerifyMode(QSslSocket::VerifyPeer);
    }

    // Runs on the worker thread; done runs there too, once. A later request (laterId not 0) can be
    // cancelled.
    void Fetch(const QString& url, quint64 laterId, std::function<void(HttpResult)> done) {
        QNetworkRequest req{QUrl(url)};
        req.setSslConfiguration(ssl_);
        // Asked for by name, a compressed answer is inflated here, bounded by its inflated size;
        // Qt's own inflating has no such bound and never hands over a highly compressed answer.
        req.setRawHeader("Accept-Encoding", "gzip, deflate");
        base::StayOnServer(req);
        req.setTransferTimeout(options_.timeoutMs);
        QNetworkReply* reply = manager_->get(req);
        // Keeps Qt's own read-ahead short where it honours it (on loopback it still takes a few MiB
        // before the first chunk is handed over).
        reply->setReadBufferSize(kReadChunk);
        auto transfer = std::make_shared<Transfer>();
        transfer->laterId = laterId;
        transfer->sent.start();
        if (laterId != 0)
            later_.insert(reply, transfer);
        // The whole request has the time-out, also when a slow server keeps sending a little.
        QTimer::singleShot(options_.timeoutMs, reply, [reply] { reply->abort(); });
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [transfer](const QList<QSslError>& errors) {
            for (const QSslError& e : errors)
                transfer->certificateProblems << e.errorString();
        });
        const qsizetype limit = options_.maxBodyBytes;
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, limit] {
            if (!Collect(*reply, *transfer, limit))
                reply->abort();  // nothing more is read
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, transfer, done] {
            later_.remove(reply);
            HttpResult r = Result(*reply, *transfer);
            const QString address = base::LoggedAddress(reply->request().url());
            if (!r.ok)
                qWarning("q5: web request %s failed: %s", qPrintable(address), qPrintable(r.error));
            else if (transfer->sent.elapsed() >= options_.slowAnswerMs)
                qInfo("q5: web request %s answered after %lld ms", qPrintable(address),
                      transfer->sent.elapsed());
            reply->deleteLater();
            done(std::move(r));
        });
    }

    // Run on the worker thread. abort() finishes a reply at once, which takes it out of later_.
    void CancelLater() {
        for (const auto& [reply, transfer] : QHash(later_).asKeyValueRange())
            Cancel(*reply, *transfer);
    }
    void CancelLater(quint64 laterId) {
        for (const auto& [reply, transfer] : QHash(later_).asKeyValueRange())
            if (transfer->laterId == laterId)
                Cancel(*reply, *transfer);
    }

    QNetworkCookieJar* jar() const { return manager_->cookieJar(); }

  private:
    static void Cancel(QNetworkReply& reply, Transfer& transfer) {
        transfer.cancelled = true;
        reply.abort();
    }

    HttpResult Result(QNetworkReply& reply, Transfer& transfer) const {
        HttpResult r;
        if (transfer.cancelled) {
            r.error = QStringLiteral("cancelled");
            return r;
        }
        if (reply.isOpen())
            Collect(reply, transfer, options_.maxBodyBytes);
        if (!transfer.refused.isEmpty()) {
            r.error = transfer.refused;
            return r;
        }
        // The whole request's time-out, or Qt's when the server went silent.
        if (reply.error() == QNetworkReply::OperationCanceledError ||
            reply.error() == QNetworkReply::TimeoutError) {
            r.error = QStringLiteral("no whole answer within %1 ms").arg(options_.timeoutMs);
            return r;
        }
        const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool transportOk = reply.error() == QNetworkReply::NoError ||
                                 (status.isValid() && reply.error() >= QNetworkReply::ContentAccessDenied);
        if (transportOk && status.isValid()) {
            r.ok = true;
            r.status = status.toInt();
            r.body = DecodeBody(transfer.body, reply.header(QNetworkRequest::ContentTypeHeader).toString(),
                                options_.codePage);
        } else if (base::LeftServer(reply)) {
            r.error = base::RefusedRedirect(reply);
        } else if (!transfer.certificateProblems.isEmpty()) {
            r.certificateRefused = true;
            r.error = QStringLiteral("the server's certificate was refused: ") +
                      transfer.certificateProblems.join(QStringLiteral("; "));
        } else {
            r.error = reply.errorString();
        }
        return r;
    }

    HttpOptions options_;
    QNetworkAccessManager* manager_;
    QSslConfiguration ssl_;
    QHash<QNetworkReply*, std::shared_ptr<Transfer>> later_;  // GetLater requests still running
};

QtHttpService::QtHttpService(HttpOptions options)
    : options_(std::move(options)), home_(std::make_unique<QObject>()) {
    TrustSystemAndCaFile(options_.extraCaFile);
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

namespace {

bool IsWebAddress(const QString& url) {
    const QUrl u(url);
    return u.isValid() && (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"));
}

HttpResult NotAWebAddress() {
    HttpResult r;
    r.error = QStringLiteral("not a web address");
    return r;
}

}  // namespace

HttpResult QtHttpService::Get(const QString& url) {
    if (!IsWebAddress(url))
        return NotAWebAddress();
    ++running_;
    std::promise<HttpResult> done;
    std::future<HttpResult> answer = done.get_future();
    QMetaObject::invokeMethod(
        worker_,
        [this, url, &done] {
            worker_->Fetch(url, 0, [&done](HttpResult r) { done.set_value(std::move(r)); });
        },
        Qt::QueuedConnection);
    HttpResult r = answer.get();
    --running_;
    return r;
}

std::optional<HttpResult> QtHttpService::GetWhileShown(const QString& url, QDialog& form) {
    QEventLoop waiting;
    std::optional<HttpResult> answer;
    // The request's context: leaving without an answer (the form closed) ends the request.
    QObject request;
    GetLater(url, &request, [&](const HttpResult& r) {
        answer = r;
        waiting.quit();
    });
    QObject::connect(&form, &QDialog::finished, &waiting, &QEventLoop::quit);
    waiting.exec();
    return answer;
}

void QtHttpService::GetLater(const QString& url, QObject* context, Answer done) {
    QPointer<QObject> target(context);  // read on home_'s thread only
    if (!IsWebAddress(url)) {
        QMetaObject::invokeMethod(
            home_.get(),
            [target, done = std::move(done)] {
                if (target)
                    done(NotAWebAddress());
            },
            Qt::QueuedConnection);
        return;
    }
    ++running_;
    const quint64 id = ++lastLaterId_;
    // A context that goes first takes its request with it: nobody waits for that answer any more.
    auto contextGone = std::make_shared<QMetaObject::Connection>(
        QObject::connect(context, &QObject::destroyed, home_.get(), [this, id] {
            QMetaObject::invokeMethod(
                worker_, [this, id] { worker_->CancelLater(id); }, Qt::QueuedConnection);
        }));
    auto deliver = [target, contextGone, done = std::move(done)](const HttpResult& r) {
        QObject::disconnect(*contextGone);
        if (target)
            done(r);
    };
    QObject* home = home_.get();
    QMetaObject::invokeMethod(
        worker_,
        [this, url, id, home, deliver] {
            worker_->Fetch(url, id, [this, home, deliver](HttpResult r) {
                // Counted as running until its answer is handed over, so a caller that sees
                // StillExecuting() false has had its answer.
                QMetaObject::invokeMethod(
                    home,
                    [this, deliver, r = std::move(r)] {
                        --running_;
                        deliver(r);
                    },
                    Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
}

void QtHttpService::CancelLater() {
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->CancelLater(); }, Qt::BlockingQueuedConnection);
}

}  // namespace q5
