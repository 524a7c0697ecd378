#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <memory>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace upgrade {

// The new program file while it downloads: a temporary file beside the program file, so that
// the program file is only ever replaced whole, by one rename. Until install() succeeds the old
// program is not touched; a staged file that is not installed is removed.
class StagedProgram {
  public:
    explicit StagedProgram(QString programFile);
    StagedProgram(const StagedProgram&) = delete;
    StagedProgram& operator=(const StagedProgram&) = delete;

    bool open(QString* error);
    bool append(QByteArrayView block, QString* error);

    qint64 size() const { return size_; }
    const QByteArray& head() const { return head_; }
    QByteArray sha256Hex() const;

    // Keeps the old program as programFile + ".bak", then renames the staged file over it.
    bool install(QString* error);

    static QString backupFile(const QString& programFile) { return programFile + ".bak"; }

    // Removes staged files that an earlier updater left behind when it was killed; a staged file
    // that another running updater still writes is locked and stays. Returns the removed files.
    static QStringList removeStale(const QString& programFile);

  private:
    void startWriteback();

    QString programFile_;
    QTemporaryFile file_;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> hash_;
    QByteArray head_;
    qint64 size_ = 0;
    qint64 writebackStarted_ = 0;  // bytes already handed to the disk
};

}  // namespace upgrade
