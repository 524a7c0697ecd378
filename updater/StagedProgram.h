#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <memory>

#include "updater/FileWriter.h"

namespace upgrade {

// The new program file while it downloads: a temporary file beside the program file, so that
// the program file is only ever replaced whole, by one rename. Until install() succeeds the old
// program is not touched; a staged file that is not installed is removed.
class StagedProgram {
  public:
    // roomAgain: see FileWriter; runs on the writer's thread.
    StagedProgram(QString programFile, std::function<void()> roomAgain);
    StagedProgram(const StagedProgram&) = delete;
    StagedProgram& operator=(const StagedProgram&) = delete;

    bool open(QString* error);
    // False while the disk is behind by the writer's whole queue; roomAgain follows.
    bool hasRoom() { return writer_->hasRoom(); }
    // Queues the bytes for the disk; a failed write shows at a later call or at complete().
    bool append(QByteArray bytes, QString* error);
    // Waits until every appended byte is in the file.
    bool complete(QString* error);

    qint64 size() const { return size_; }
    const QByteArray& head() const { return head_; }
    QByteArray sha256Hex() const;  // of the complete file

    // Keeps the old program as programFile + ".bak", then renames the staged file over it.
    bool install(QString* error);

    static QString backupFile(const QString& programFile) { return programFile + ".bak"; }

    // Removes staged files that an earlier updater left behind when it was killed; a staged file
    // that another running updater still writes is locked and stays. Returns the removed files.
    static QStringList removeStale(const QString& programFile);

  private:
    QString writeError(const QString& reason) const;

    QString programFile_;
    std::function<void()> roomAgain_;
    QTemporaryFile file_;
    std::unique_ptr<FileWriter> writer_;  // while open; goes before the file closes
    QByteArray head_;
    qint64 size_ = 0;
};

}  // namespace upgrade
