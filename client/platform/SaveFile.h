#pragma once
// The one way q5 replaces a file of its own: written beside it and renamed over it, so a reader
// finds the old file or the new one, never half of one.

#include <QByteArray>
#include <QString>

#include "base/platform/FileLayout.h"

namespace q5 {

// Replaces `path` with `bytes`. OwnerOnly leaves the file 0600 whatever the umask and whatever
// mode the file it replaces had; Umask gives a new file the umask's mode and keeps a replaced
// one's. False, with the reason in *error when given, when the file could not be written.
bool SaveFile(const QString& path, const QByteArray& bytes, base::Privacy privacy, QString* error = nullptr);

}  // namespace q5
