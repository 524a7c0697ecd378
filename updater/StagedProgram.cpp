#include "updater/StagedProgram.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>

#include "updater/ProgramImage.h"

namespace upgrade {

namespace {

QString systemError(const QString& what, const QString& path) {
    return QString("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// The new program keeps the old one's permissions; a first install is rwxr-xr-x.
mode_t programMode(const QString& programFile) {
    struct stat old {};
    if (::stat(QFile::encodeName(programFile).constData(), &old) == 0)
        return (old.st_mode & 07777) | S_IXUSR;
    return 0755;
}

bool keepBackup(const QString& programFile, QString* error) {
    const QByteArray program = QFile::encodeName(programFile);
    if (::access(program.constData(), F_OK) != 0)
        return true;
    const QString backup = StagedProgram::backupFile(programFile);
    const QByteArray backupName = QFile::encodeName(backup);
    if (::unlink(backupName.constData()) != 0 && errno != ENOENT) {
        *error = systemError("无法删除旧备份", backup);
        return false;
    }
    // A hard link keeps the old bytes without copying them and without a moment in which the
    // program file is missing.
    if (::link(program.constData(), backupName.constData()) == 0)
        return true;
    if (QFile::copy(programFile, backup))
        return true;
    *error = systemError("无法备份原程序", backup);
    return false;
}

// Hidden, beside the program: ".q5.new-" and six characters chosen by QTemporaryFile.
QString stagedPrefix(const QString& programFile) {
    return "." + QFileInfo(programFile).fileName() + ".new-";
}

// Removes a file of ours that nobody holds locked: a staged file whose updater is gone. The lock
// is held across the removal.
bool removeIfAbandoned(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool removed = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

}  // namespace

QStringList StagedProgram::removeStale(const QString& programFile) {
    const QDir folder = QFileInfo(programFile).absoluteDir();
    const QRegularExpression staged("^" + QRegularExpression::escape(stagedPrefix(programFile)) +
                                    "[A-Za-z0-9]{6}$");
    QStringList removed;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = folder.filePath(name);
        if (staged.match(name).hasMatch() && removeIfAbandoned(path))
            removed.append(path);
    }
    return removed;
}

StagedProgram::StagedProgram(QString programFile, std::function<void()> roomAgain)
    : programFile_(std::move(programFile)),
      roomAgain_(std::move(roomAgain)),
      file_(QFileInfo(programFile_).absolutePath() + "/" + stagedPrefix(programFile_) + "XXXXXX") {}

bool StagedProgram::open(QString* error) {
    if (!file_.open()) {
        *error = QString("%1: %2").arg(file_.fileTemplate(), file_.errorString());
        return false;
    }
    // Held for the file's life, so that another updater starting meanwhile leaves it alone.
    ::flock(file_.handle(), LOCK_EX | LOCK_NB);
    writer_ = std::make_unique<FileWriter>(file_.handle(), roomAgain_);
    return true;
}

QString StagedProgram::writeError(const QString& reason) const {
    return QString("%1: %2").arg(file_.fileTemplate(), reason);
}

bool StagedProgram::append(QByteArray bytes, QString* error) {
    if (head_.size() < kProgramHeadSize)
        head_.append(bytes.first(std::min(bytes.size(), kProgramHeadSize - head_.size())));
    size_ += bytes.size();
    if (writer_->write(std::move(bytes)))
        return true;
    *error = writeError(writer_->finish());
    return false;
}

bool StagedProgram::complete(QString* error) {
    const QString failure = writer_->finish();
    if (failure.isEmpty())
        return true;
    *error = writeError(failure);
    return false;
}

QByteArray StagedProgram::sha256Hex() const {
    return writer_->sha256Hex();
}

bool StagedProgram::install(QString* error) {
    if (!complete(error))
        return false;
    // The mode goes first, so that the sync makes it durable with the bytes and the size: after a
    // crash the renamed file is the whole program, and runnable.
    if (::fchmod(file_.handle(), programMode(programFile_)) != 0) {
        *error = systemError("无法设置权限", file_.fileName());
        return false;
    }
    if (::fsync(file_.handle()) != 0) {
        *error = systemError("无法写入", file_.fileName());
        return false;
    }
    if (!keepBackup(programFile_, error))
        return false;
    if (::rename(QFile::encodeName(file_.fileName()).constData(),
                 QFile::encodeName(programFile_).constData()) != 0) {
        *error = systemError("无法替换", programFile_);
        return false;
    }
    file_.setAutoRemove(false);
    file_.close();
    // Make the rename itself durable; the program file is already complete either way.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(programFile_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

}  // namespace upgrade
