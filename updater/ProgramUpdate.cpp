#include "updater/ProgramUpdate.h"

#include <QNetworkReply>
#include <QSslConfiguration>
#include <limits>

#include "updater/ProgramImage.h"

namespace upgrade {

namespace {

// What the server sends in front of the body while Qt follows a redirect is not the answer.
bool isRedirect(int status) {
    return status >= 300 && status < 400;
}

}  // namespace

ProgramUpdate::ProgramUpdate(QString programFile, UpdaterSettings settings, QObject* parent)
    : QObject(parent), programFile_(std::move(programFile)), settings_(settings) {}

ProgramUpdate::~ProgramUpdate() {
    dropReply();
}

QNetworkRequest ProgramUpdate::requestFor(const QUrl& url) const {
    QNetworkRequest request(url);
    // Content-Length must count the bytes of the program itself, never of a compressed form.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(static_cast<int>(settings_.transferTimeout.count()));
    if (!settings_.extraCaCertificates.isEmpty()) {
        // Certificates are still verified, against the system's CAs and the deployment's own.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(settings_.extraCaCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

bool ProgramUpdate::start(const QUrl& url) {
    if (running())
        return false;
    url_ = url;
    headersHandled_ = false;
    totalBytes_ = 0;
    doneBytes_ = 0;
    reply_ = network_.get(requestFor(url));
    // A bounded read buffer makes Qt hold back the socket while we write, so memory stays small
    // and every turn of the event loop handles a bounded number of blocks.
    reply_->setReadBufferSize(256 * 1024);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { onHeaders(false); });
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
        if (!headersHandled_)
            onHeaders(false);
        if (state_ == State::Writing)
            writeBlocks(false);
    });
    connect(reply_, &QNetworkReply::finished, this, &ProgramUpdate::onBodyEnded);
    setState(State::Requesting);
    return true;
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
    staged_ = std::make_unique<StagedProgram>(programFile_);
    setState(State::Writing);
    emit accepted(totalBytes_);
    QString error;
    if (state_ == State::Writing && !staged_->open(&error))
        end(Outcome::CannotWrite, error);
}

void ProgramUpdate::writeBlocks(bool toTheEnd) {
    while (state_ == State::Writing && reply_ && doneBytes_ < totalBytes_) {
        const qint64 available = reply_->bytesAvailable();
        // Whole blocks while the body streams in; the short last block once it has ended.
        if (available <= 0 || (available < kBlockSize && !toTheEnd))
            return;
        const qint64 wanted = std::min<qint64>({kBlockSize, available, totalBytes_ - doneBytes_});
        const QByteArray block = reply_->read(wanted);
        QString error;
        if (!staged_->append(block, &error)) {
            end(Outcome::CannotWrite, error);
            return;
        }
        doneBytes_ += static_cast<qint32>(block.size());
        emit blockWritten(doneBytes_, static_cast<qint32>(block.size()));
    }
}

void ProgramUpdate::onBodyEnded() {
    if (!reply_)
        return;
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
    if (doneBytes_ != totalBytes_) {
        end(Outcome::Incomplete, QString("%1 / %2").arg(doneBytes_).arg(totalBytes_));
        return;
    }
    verify();
}

void ProgramUpdate::verify() {
    dropReply();
    setState(State::Verifying);
    if (!isNativeExecutable(staged_->head())) {
        end(Outcome::NotExecutable);
        return;
    }
    reply_ = network_.get(requestFor(QUrl(url_.toString() + ".sha256")));
    connect(reply_, &QNetworkReply::finished, this, &ProgramUpdate::onChecksumAnswer);
}

void ProgramUpdate::onChecksumAnswer() {
    if (!reply_)
        return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 404) {
        if (settings_.requireChecksum)
            end(Outcome::ChecksumMissing);
        else
            install();
        return;
    }
    if (status != 200 || reply_->error() != QNetworkReply::NoError) {
        end(Outcome::ChecksumUnavailable, status ? QString("HTTP %1").arg(status) : reply_->errorString());
        return;
    }
    const QByteArray published = publishedSha256(reply_->readAll());
    if (published.isEmpty()) {
        end(Outcome::ChecksumUnavailable, "no SHA-256 digest in the answer");
        return;
    }
    if (published != staged_->sha256Hex()) {
        end(Outcome::ChecksumMismatch, QString::fromLatin1(staged_->sha256Hex()));
        return;
    }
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
    staged_.reset();
    setState(outcome == Outcome::Installed ? State::Done : State::Waiting);
    emit finished(outcome, detail);
}

void ProgramUpdate::dropReply() {
    if (!reply_)
        return;
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

void ProgramUpdate::setState(State state) {
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}

}  // namespace upgrade
