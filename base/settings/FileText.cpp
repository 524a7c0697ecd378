/*
 * Reads and replaces whole files through plain descriptors, reporting an outcome for the caller to
 * branch on and a text for people. A replacement is written and synced under a temporary name
 * first, and only a complete one is renamed over the target.
 */
#include "base/settings/FileText.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace q5::base {

namespace {

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from what is done. A signal
        // (EINTR) is retried; a result of 0 counts as failure, or the loop might never end.
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Unique per replacement, so two threads or processes writing at once never share one.
std::string TemporaryNameFor(const std::string& path) {
    static std::atomic<unsigned> replacements{0};
    // The process id separates processes and the atomic counter separates threads. The file lies
    // beside its target because rename does not work across file systems.
    return path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(replacements++);
}

}  // namespace

// Reads errno itself, so call it before anything else can change errno.
std::string ErrnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

FileOutcome ReadWholeFile(const std::string& path, std::string* text, std::string* error) {
    text->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Taken before the error text is built, as that work may change errno.
        const bool missing = errno == ENOENT;
        *error = ErrnoText("cannot read", path);
        return missing ? FileOutcome::Missing : FileOutcome::CannotOpen;
    }
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = ErrnoText("cannot read", path);
            close(fd);
            text->clear();
            return FileOutcome::Failed;
        }
        if (n == 0)
            break;
        text->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return FileOutcome::Ok;
}

FileOutcome ReplaceWholeFile(const std::string& path, const std::string& text, mode_t mode,
                             std::string* error) {
    const std::string temp = TemporaryNameFor(path);
    // The mode, less the umask, is also what the replaced file ends up with: rename brings in the
    // new file and the old one's permissions go with it.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        *error = ErrnoText("cannot write", temp);
        return FileOutcome::CannotOpen;
    }
    // Synced before the rename, so that after a crash the name does not lead to data that never
    // reached the disk.
    bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    if (!ok)
        *error = ErrnoText("cannot write", temp);
    close(fd);
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        *error = ErrnoText("cannot replace", path);
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        return FileOutcome::Failed;
    }
    return FileOutcome::Ok;
}

}  // namespace q5::base
