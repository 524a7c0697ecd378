/*
 * Keeps, finds and deletes one SIP password per extension and registrar through libsecret's
 * blocking calls. The three methods share one schema and pass the same two attributes, so an entry
 * written by Keep is the one that Find and Forget match. Each hands its GError to Failed, which
 * passes on the text and frees it. No state is held between calls.
 */
#include "client/platform/SecretStore.h"

// libsecret's headers use "signals" as a name, which Qt defines away.
#undef signals
#include <libsecret/secret.h>

namespace q5 {

namespace {

// The attribute names here must equal those spelled out in the calls below, since libsecret checks
// them against the schema. The entry with the null name ends the list.
const SecretSchema* SipPasswordSchema() {
    static const SecretSchema schema = {"io.q5.workstation.SipPassword",
                                        SECRET_SCHEMA_NONE,
                                        {{"extension", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"registrar", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Takes the error: its text into `problem` (when asked for), and true when there was one.
bool Failed(GError* error, QString* problem) {
    if (!error)
        return false;
    // The text is copied into the QString before the error that owns it is freed.
    if (problem)
        *problem = QString::fromUtf8(error->message);
    g_error_free(error);
    return true;
}

}  // namespace

std::optional<QString> SecretStore::Find(const SecretKey& key, QString* problem) {
    GError* error = nullptr;
    // The last nullptr ends the attribute pairs. The toUtf8 temporaries live until the whole call
    // has returned, so their pointers stay valid throughout.
    gchar* found = secret_password_lookup_sync(SipPasswordSchema(), nullptr, &error, "extension",
                                               key.extension.toUtf8().constData(), "registrar",
                                               key.registrar.toUtf8().constData(), nullptr);
    // A null result without an error means that no entry matched; problem is then left untouched.
    if (Failed(error, problem) || !found)
        return std::nullopt;
    const QString password = QString::fromUtf8(found);
    // libsecret allocated this text, and its own free function also wipes it.
    secret_password_free(found);
    return password;
}

bool SecretStore::Keep(const SecretKey& key, const QString& password, QString* problem) {
    GError* error = nullptr;
    const QString label =
        QStringLiteral("q5 SIP password of extension %1 at %2").arg(key.extension, key.registrar);
    const QByteArray secret = password.toUtf8();
    const gboolean kept = secret_password_store_sync(
        SipPasswordSchema(), SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(), secret.constData(),
        nullptr, &error, "extension", key.extension.toUtf8().constData(), "registrar",
        key.registrar.toUtf8().constData(), nullptr);
    // Failed stands first so that an error is always taken and freed.
    return !Failed(error, problem) && kept;
}

bool SecretStore::Forget(const SecretKey& key, QString* problem) {
    GError* error = nullptr;
    // The call's own result is false also when there was nothing to remove, so it is ignored: only
    // an error counts as failure.
    secret_password_clear_sync(SipPasswordSchema(), nullptr, &error, "extension",
                               key.extension.toUtf8().constData(), "registrar",
                               key.registrar.toUtf8().constData(), nullptr);
    return !Failed(error, problem);
}

}  // namespace q5
