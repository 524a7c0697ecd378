#include "updater/ProgramUpdate.h"

#include <QMetaEnum>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslError>
#include <limits>

#include "base/qt/WebOrigin.h"
#include "updater/ProgramImage.h"

namespace upgrade {

namespace {

// What the server sends in front of the body while Qt follows a redirect is not the answer.
bool isRedirect(int status) {
    return status >= 300 && status < 400;
}

int statusOf(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// What a server sent, fit for one log line.
QString printable(QByteArrayView text) {
    QString shown = QString::fromUtf8(text.first(std::min<qsizetype>(text.size(), 80)));
    for (QChar& c : shown)
        if (!c.isPrint())
            c = '?';
    return shown;
}

}  // namespace

ProgramUpdate::ProgramUpdate(QString programFile, UpdaterSettings settings, QObject* parent)
    : QObject(parent), programFile_(std::move(programFile)), settings_(settings) {
    downloadDeadline_.setSingleShot(true);
    downloadDeadline_.setInterval(settings_.downloadTimeout);
    connect(&downloadDeadline_, &QTimer::timeout, this, &ProgramUpdate::onDownloadDeadline);
    checksumDeadline_.setSingleShot(true);
    checksumDeadline_.setInterval(settings_.transferTimeout);
    connect(&checksumDeadline_, &QTimer::timeout, this, [this] {
        end(Outcome::ChecksumUnavailable,
            QString("no complete answer within %1 ms").arg(settings_.transferTimeout.count()));
    });
}

ProgramUpdate::~ProgramUpdate() {
    dropReply();
}

QNetworkRequest ProgramUpdate::requestFor(const QUrl& url) const {
    QNetworkRequest request(url);
    // Content-Length must count the bytes of the program itself, never of a compressed form.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(static_cast<int>(settings_.transferTimeout.count()));
    // The download is accepted only from the configured server.
    q5::base::StayOnServer(request);
    if (!settings_.extraCaCertificates.isEmpty()) {
        // Certificates are still verified, against the system's CAs and the deployment's own.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(settings_.extraCaCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

QNetworkReply* ProgramUpdate::get(const QUrl& url) {
    certificateProblems_.clear();
    QNetworkReply* reply = network_.get(requestFor(url));
    connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        for (const QSslError& error : errors)
            certificateProblems_.append(error.errorString());
    });
    return reply;
}

bool ProgramUpdate::start(const QUrl& url) {
    if (running())
        return false;
    url_ = url;
    headersHandled_ = false;
    totalBytes_ = 0;
    doneBytes_ = 0;
    reply_ = get(url);
    // A bounded read buffer makes Qt hold back the socket when we fall behind, so memory stays
    // small; below 4 MiB Qt's network thread waits for us and the body arrives slower than curl.
    reply_->setReadBufferSize(4 * 1024 * 1024);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { onHeaders(false); });
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
        if (!headersHandled_)
            onHeaders(false);
        if (state_ == State::Writing)
            writeBlocks(false);
    });
    connect(reply_, &QNetworkReply::finished, this, &ProgramUpdate::onBodyEnded);
    downloadDeadline_.start();
    setState(State::Requesting);
    return true;
}

void ProgramUpdate::onDownloadDeadline() {
    if (state_ != State::Requesting && state_ != State::Writing)
        return;
    const QString why = QString("no complete download within %1 ms").arg(settings_.downloadTimeout.count());
    end(state_ == State::Requesting ? Outcome::RequestFailed : Outcome::Incomplete, why);
}

void ProgramUpdate::cancel() {
    if (running())
        end(Outcome::Cancelled);
}

void ProgramUpdate::onHeaders(bool final) {
    if (headersHandled_ || !reply_)
        return;
    const QVariant statusAttribute = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid())
        return;
    const int status = statusAttribute.toInt();
    if (isRedirect(status) && !final)
        return;
    headersHandled_ = true;

    // The header is read as text: fewer than 4 characters means a missing header or a body
    // under 1000 bytes, which cannot be the program.
    const QByteArray length = reply_->rawHeader("Content-Length");
    bool numeric = false;
    const qlonglong total = length.toLongLong(&numeric);
    if (status != 200 || length.size() < 4 || !numeric || total < 0 ||
        total > std::numeric_limits<qint32>::max()) {
        end(Outcome::NotFound,
            QString("HTTP %1, Content-Length \"%2\"").arg(status).arg(QString::fromLatin1(length)));
        return;
    }
    totalBytes_ = static_cast<qint32>(total);
    staged_ = std::make_unique<StagedProgram>(programFile_, [this] {
        QMetaObject::invokeMethod(this, &ProgramUpdate::onRoomAgain, Qt::QueuedConnection);
    });
    setState(State::Writing);
    emit accepted(totalBytes_);
    QString error;
    if (state_ == State::Writing && !staged_->open(&error))
        end(Outcome::CannotWrite, error);
}

void ProgramUpdate::writeBlocks(bool toTheEnd) {
    // While the disk is behind, the body waits in the reply (Qt then holds back the socket) and
    // the window keeps running; onRoomAgain goes on.
    if (state_ != State::Writing || !reply_ || !staged_->hasRoom())
        return;
    // Every whole block that waits goes in one read, one write and one digest update; a short
    // block only when it ends the body.
    qint64 wanted = std::min<qint64>(reply_->bytesAvailable(), totalBytes_ - doneBytes_);
    if (!toTheEnd && doneBytes_ + wanted < totalBytes_)
        wanted -= wanted % kBlockSize;
    if (wanted <= 0)
        return;
    const QByteArray chunk = reply_->read(wanted);
    QString error;
    if (!staged_->append(chunk, &error)) {
        end(Outcome::CannotWrite, error);
        return;
    }
    // The first block shows what the file is: a server's page or another machine's program is
    // refused there, not after a Content-Length of a gigabyte.
    if (doneBytes_ == 0 && !isNativeExecutable(staged_->head())) {
        end(Outcome::NotExecutable);
        return;
    }
    // The progress still moves block by block.
    for (qsizetype at = 0; at < chunk.size() && state_ == State::Writing; at += kBlockSize) {
        const auto block = static_cast<qint32>(std::min<qsizetype>(kBlockSize, chunk.size() - at));
        doneBytes_ += block;
        emit blockWritten(doneBytes_, block);
    }
}

void ProgramUpdate::onRoomAgain() {
    if (state_ != State::Writing || !reply_)
        return;
    if (reply_->isFinished())
        onBodyEnded();
    else
        writeBlocks(false);
}

bool ProgramUpdate::endOnRefusedCertificate() {
    if (certificateProblems_.isEmpty() || reply_->error() == QNetworkReply::NoError)
        return false;
    end(Outcome::CertificateRefused, certificateProblems_.join("; "));
    return true;
}

void ProgramUpdate::onBodyEnded() {
    if (!reply_ || endOnRefusedCertificate())
        return;
    if (q5::base::LeftServer(*reply_)) {
        end(Outcome::RedirectedElsewhere, q5::base::RefusedRedirect(*reply_));
        return;
    }
    if (!headersHandled_)
        onHeaders(true);
    if (state_ == State::Requesting) {
        end(Outcome::RequestFailed, reply_->errorString());
        return;
    }
    if (state_ != State::Writing)
        return;
    if (reply_->error() != QNetworkReply::NoError) {
        end(Outcome::Incomplete, reply_->errorString());
        return;
    }
    writeBlocks(true);
    if (state_ != State::Writing)
        return;
    if (doneBytes_ < totalBytes_ && reply_->bytesAvailable() > 0)
        return;  // the writer is behind: onRoomAgain comes back here
    if (doneBytes_ != totalBytes_) {
        end(Outcome::Incomplete, QString("%1 / %2").arg(doneBytes_).arg(totalBytes_));
        return;
    }
    verify();
}

void ProgramUpdate::verify() {
    dropReply();
    downloadDeadline_.stop();
    setState(State::Verifying);
    QString error;
    if (!staged_->complete(&error)) {
        end(Outcome::CannotWrite, error);
        return;
    }
    reply_ = get(QUrl(url_.toString() + ".sha256"));
    // Qt holds back the socket once this much waits unread: an endless answer costs nothing.
    reply_->setReadBufferSize(4 * 1024 * 1024);
    connect(reply_, &QNetworkReply::readyRead, this, [this] { onChecksumAnswer(false); });
    connect(reply_, &QNetworkReply::finished, this, [this] { onChecksumAnswer(true); });
    checksumDeadline_.start();
}

// Judged as soon as the first line is in; the rest of the answer is never read.
void ProgramUpdate::onChecksumAnswer(bool ended) {
    if (!reply_ || endOnRefusedCertificate())
        return;
    if (q5::base::LeftServer(*reply_)) {
        checksumNotPublished(Outcome::ChecksumMissing, q5::base::RefusedRedirect(*reply_));
        return;
    }
    const int status = statusOf(*reply_);
    if (!ended && (status == 0 || isRedirect(status)))
        return;
    if (status == 404) {
        checksumNotPublished(Outcome::ChecksumMissing, "HTTP 404");
        return;
    }
    if (status != 200 || (ended && reply_->error() != QNetworkReply::NoError)) {
        end(Outcome::ChecksumUnavailable, status ? QString("HTTP %1").arg(status) : reply_->errorString());
        return;
    }
    const QByteArray seen = reply_->peek(kChecksumAnswerLimit);
    const qsizetype lineEnd = seen.indexOf('\n');
    if (!ended && lineEnd < 0 && seen.size() < kChecksumAnswerLimit)
        return;
    const QByteArray line = lineEnd < 0 ? seen : seen.left(lineEnd);
    const QByteArray published = publishedSha256(line);
    if (published.isEmpty()) {
        // Many servers answer any unknown path with a page of their own.
        checksumNotPublished(Outcome::ChecksumUnavailable,
                             "the answer is no SHA-256 digest: " + printable(line));
        return;
    }
    if (published != staged_->sha256Hex()) {
        end(Outcome::ChecksumMismatch, QString::fromLatin1(staged_->sha256Hex()));
        return;
    }
    install();
}

void ProgramUpdate::checksumNotPublished(Outcome ifRequired, const QString& why) {
    if (settings_.requireChecksum) {
        end(ifRequired, why);
        return;
    }
    qInfo("upgrade: no checksum published (%s): the length and the program type are checked",
          qPrintable(why));
    install();
}

void ProgramUpdate::install() {
    dropReply();
    QString error;
    if (staged_->install(&error))
        end(Outcome::Installed);
    else
        end(Outcome::CannotWrite, error);
}

void ProgramUpdate::end(Outcome outcome, const QString& detail) {
    dropReply();
    downloadDeadline_.stop();
    if (outcome != Outcome::Installed)
        qWarning("upgrade: %s: %s: %s", QMetaEnum::fromType<Outcome>().valueToKey(static_cast<int>(outcome)),
                 qPrintable(url_.toString()), qPrintable(detail));
    staged_.reset();
    setState(outcome == Outcome::Installed ? State::Done : State::Waiting);
    emit finished(outcome, detail);
}

void ProgramUpdate::dropReply() {
    if (!reply_)
        return;
    checksumDeadline_.stop();
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    // Deleting a reply stops its transfer. Aborting it would end it a second time when Qt has
    // already taken an error answer (a 404) and reports it on its own.
    reply->deleteLater();
}

void ProgramUpdate::setState(State state) {
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}

}  // namespace upgrade
