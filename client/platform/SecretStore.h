#pragma once
// Passwords the agent asked q5 to keep, in the desktop's keyring through the Secret Service
// (libsecret): never in a file or a log. One entry per extension and registrar. Every call waits
// for the service (the D-Bus time-out at most); without a service nothing is kept and nothing found.

#include <QString>
#include <optional>

namespace q5 {

struct SecretKey {
    QString extension;
    QString registrar;
};

class SecretStore {
  public:
    // The kept password, or nullopt (none kept, or no service: `problem` says which when given).
    static std::optional<QString> Find(const SecretKey& key, QString* problem = nullptr);
    // Keeps `password` for key in the default collection; false with `problem` when it could not.
    static bool Keep(const SecretKey& key, const QString& password, QString* problem = nullptr);
    // Forgets the key's password; true when none is kept afterwards.
    static bool Forget(const SecretKey& key, QString* problem = nullptr);
};

}  // namespace q5
