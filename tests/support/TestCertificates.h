#pragma once
// Certificates made at test time with openssl in a folder: a CA of the test's own, and server
// certificates that are good, for another host, expired, or self-signed. Each PEM certificate is
// <folder>/<name>.pem with its key <name>.key; the CA is "ca".

#include <QString>
#include <QStringList>

namespace q5::test {

class TestCertificates {
  public:
    explicit TestCertificates(QString folder) : folder_(std::move(folder)) {}

    // Each returns false (and reports a test failure) when openssl fails.
    bool MakeCa();
    bool MakeServer(const QString& name, const QString& san);   // signed by the CA, valid 30 days
    bool MakeExpired(const QString& name, const QString& san);  // signed by the CA, ended in 2021
    bool MakeSelfSigned(const QString& name, const QString& san);

    QString Pem(const QString& name) const {
        return folder_ + QLatin1Char('/') + name + QStringLiteral(".pem");
    }
    QString Key(const QString& name) const {
        return folder_ + QLatin1Char('/') + name + QStringLiteral(".key");
    }

  private:
    bool Openssl(const QStringList& args);
    bool MakeRequest(const QString& name, const QString& san);
    static QStringList NewKey(const QString& name);

    QString folder_;
};

}  // namespace q5::test
