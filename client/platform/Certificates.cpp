/*
 * Builds the process-wide list of trusted CA certificates and checks server chains against it.
 */
#include "client/platform/Certificates.h"

#include <QFileInfo>
#include <QSslConfiguration>

namespace q5 {

QList<QSslCertificate> ReadCaFile(const QString& caFile, QString* problem) {
    if (caFile.isEmpty())
        return {};
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (certificates.isEmpty() && problem)
        *problem = QStringLiteral("q5.ini中的CaFile没有可用的证书: %1").arg(caFile);
    return certificates;
}

void TrustSystemAndCaFile(const QString& caFile) {
    // Read once: the system's store does not change while the client runs.
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // setCaCertificates replaces the list, so the system's must be included; a later call drops
    // the previous file's certificates.
    tls.setCaCertificates(system + ReadCaFile(caFile));
    QSslConfiguration::setDefaultConfiguration(tls);
}

QList<QSslError> VerifyServerCertificate(const QList<QSslCertificate>& chain, const QString& host) {
    // An empty result means the chain verified, so a missing chain must yield an error.
    if (chain.isEmpty())
        return {QSslError(QSslError::UnspecifiedError)};
    // Uses the default configuration's CAs, so TrustSystemAndCaFile must run first.
    return QSslCertificate::verify(chain, host);
}

}  // namespace q5
