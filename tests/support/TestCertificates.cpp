/*
 * Runs the openssl command line in folder_, where the steps hand files to each other by name.
 * MakeCa must come before MakeServer and MakeExpired, because both sign with ca.pem and ca.key.
 * Those two first have MakeRequest write a key and a .csr, then sign that into the .pem;
 * MakeSelfSigned needs no CA.
 */
#include "TestCertificates.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

namespace q5::test {

bool TestCertificates::Openssl(const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(folder_);
    p.start(QStringLiteral("openssl"), args);
    // waitForFinished is also false when openssl cannot be started or runs longer than 30 seconds,
    // so a missing program shows up as a test failure.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << args.join(' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// -nodes leaves the key unencrypted; otherwise openssl would ask for a passphrase in an unattended
// run.
QStringList TestCertificates::NewKey(const QString& name) {
    return {QStringLiteral("-newkey"),    QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"),   QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-nodes"),     QStringLiteral("-keyout"),
            name + QStringLiteral(".key")};
}

bool TestCertificates::MakeCa() {
    return Openssl(
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + NewKey(QStringLiteral("ca")) +
        QStringList{"-out", "ca.pem", "-days", "30", "-subj", "/CN=q5 test CA", "-addext",
                    "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

// san is in openssl's own form, such as DNS:localhost.
bool TestCertificates::MakeRequest(const QString& name, const QString& san) {
    return Openssl(QStringList{QStringLiteral("req"), QStringLiteral("-new")} + NewKey(name) +
                   QStringList{"-out", name + ".csr", "-subj", "/CN=q5 test server", "-addext",
                               "subjectAltName=" + san});
}

// -copy_extensions copy carries the subjectAltName over from the request; without it the
// certificate would name no host.
bool TestCertificates::MakeServer(const QString& name, const QString& san) {
    return MakeRequest(name, san) &&
           Openssl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial",
                    "2", "-days", "30", "-copy_extensions", "copy", "-out", name + ".pem"});
}

bool TestCertificates::MakeExpired(const QString& name, const QString& san) {
    QFile cnf(folder_ + QStringLiteral("/ca.cnf"));
    if (!cnf.open(QIODevice::WriteOnly))
        return false;
    // The policy demands only a commonName, the one field in MakeRequest's subject.
    cnf.write(
        "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\n"
        "default_md=sha256\npolicy=any\ncopy_extensions=copy\n[any]\ncommonName=supplied\n");
    cnf.close();
    // openssl ca records what it issues in this file and expects it to exist. Opening it for
    // writing creates or empties it, so a second call does not collide with an earlier entry for
    // serial 05.
    QFile(folder_ + QStringLiteral("/index.txt")).open(QIODevice::WriteOnly);
    QFile serial(folder_ + QStringLiteral("/serial"));
    serial.open(QIODevice::WriteOnly);
    serial.write("05\n");
    serial.close();
    return MakeRequest(name, san) &&
           Openssl({"ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key", "-in",
                    name + ".csr", "-out", name + ".pem", "-startdate", "20200101000000Z", "-enddate",
                    "20210101000000Z", "-notext"});
}

// Signed with its own key and valid for 30 days, so a check against ca.pem fails on the issuer and
// not on the dates.
bool TestCertificates::MakeSelfSigned(const QString& name, const QString& san) {
    return Openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + NewKey(name) +
                   QStringList{"-out", name + ".pem", "-days", "30", "-subj", "/CN=q5 self", "-addext",
                               "subjectAltName=" + san});
}

}  // namespace q5::test
