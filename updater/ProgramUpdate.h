#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "updater/StagedProgram.h"
#include "updater/UpdaterSettings.h"

class QNetworkReply;

namespace upgrade {

// One download of the new client program, from the GET to the file in place.
//
//   Waiting --start--> Requesting --Content-Length accepted--> Writing (ELF header at the first
//   block) --body complete--> Verifying (published checksum) --> Done (file renamed over the program)
//
// Any failure returns to Waiting with an outcome; the program file is only replaced in the last
// step, so every failure leaves the old program as it was. Requesting and Writing together must
// end within the download deadline, however the server trickles.
class ProgramUpdate : public QObject {
    Q_OBJECT
  public:
    enum class State { Waiting, Requesting, Writing, Verifying, Done };
    enum class Outcome {
        Installed,
        RequestFailed,        // no usable answer: nothing was accepted
        CertificateRefused,   // the server's TLS certificate did not verify
        RedirectedElsewhere,  // the server sent the download to another host or port
        NotFound,             // not a 200 answer, or a Content-Length of fewer than 4 characters
        CannotWrite,
        Incomplete,
        NotExecutable,
        ChecksumMismatch,
        ChecksumMissing,
        ChecksumUnavailable,
        Cancelled,
    };
    Q_ENUM(Outcome)

    // Bodies are read in blocks of at most this size.
    static constexpr qint32 kBlockSize = 1024;
    // A published digest is one line; what does not end within this many bytes is no digest.
    static constexpr qint64 kChecksumAnswerLimit = 4096;

    ProgramUpdate(QString programFile, UpdaterSettings settings, QObject* parent = nullptr);
    ~ProgramUpdate() override;

    State state() const { return state_; }
    bool running() const {
        return state_ == State::Requesting || state_ == State::Writing || state_ == State::Verifying;
    }
    qint32 totalBytes() const { return totalBytes_; }
    qint32 doneBytes() const { return doneBytes_; }
    const UpdaterSettings& settings() const { return settings_; }

    // Starts the GET; does nothing and returns false while a download runs.
    bool start(const QUrl& url);
    // Ends a running download with Outcome::Cancelled; the old program stays.
    void cancel();

  signals:
    void stateChanged(upgrade::ProgramUpdate::State state);
    void accepted(qint32 totalBytes);
    void blockWritten(qint32 doneBytes, qint32 blockSize);
    void finished(upgrade::ProgramUpdate::Outcome outcome, const QString& detail);

  private:
    void onDownloadDeadline();
    void onHeaders(bool final);
    void onBodyEnded();
    void onRoomAgain();
    void writeBlocks(bool toTheEnd);
    void verify();
    void onChecksumAnswer(bool ended);
    void checksumNotPublished(Outcome ifRequired, const QString& why);
    bool endOnRefusedCertificate();
    void install();
    void end(Outcome outcome, const QString& detail = {});
    void setState(State state);
    QNetworkRequest requestFor(const QUrl& url) const;
    QNetworkReply* get(const QUrl& url);
    void dropReply();

    QString programFile_;
    UpdaterSettings settings_;
    QNetworkAccessManager network_;
    QUrl url_;
    QPointer<QNetworkReply> reply_;
    QStringList certificateProblems_;  // of the current reply
    QTimer downloadDeadline_;          // the program's whole transfer, not only its silences
    QTimer checksumDeadline_;          // the digest answer's whole transfer
    std::unique_ptr<StagedProgram> staged_;
    State state_ = State::Waiting;
    bool headersHandled_ = false;
    qint32 totalBytes_ = 0;
    qint32 doneBytes_ = 0;
};

}  // namespace upgrade
