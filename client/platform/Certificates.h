#pragma once
// What the client trusts over HTTPS: the system's CAs and the deployment's CaFile. The web client
// installs them as the process's TLS default, so the browser's check of a page's certificate and
// the web client's check of its answers trust exactly the same.

#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

namespace q5 {

// The CA certificates of the PEM file caFile, or none; *problem (when given) names a file that is
// set but holds no usable certificate, in the words the agent and the updater show.
QList<QSslCertificate> ReadCaFile(const QString& caFile, QString* problem = nullptr);

// The system's CAs plus caFile's become the process's TLS default (a later call replaces the
// earlier file's).
void TrustSystemAndCaFile(const QString& caFile);

// Why the chain (leaf first, as the server sent it) is not trusted for host under the process's
// TLS default; empty when it is trusted.
QList<QSslError> VerifyServerCertificate(const QList<QSslCertificate>& chain, const QString& host);

}  // namespace q5
