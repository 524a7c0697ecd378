#include "client/platform/SaveFile.h"

#include <QSaveFile>

namespace q5 {

bool SaveFile(const QString& path, const QByteArray& bytes, base::Privacy privacy, QString* error) {
    QSaveFile out(path);
    const bool saved = out.open(QIODevice::WriteOnly) &&
                       // The temporary file takes the mode now, so the name never stands for a readable file.
                       (privacy == base::Privacy::Umask ||
                        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) &&
                       out.write(bytes) == bytes.size() && out.commit();
    if (!saved && error != nullptr) {
        *error = out.errorString();
    }
    return saved;
}

}  // namespace q5
