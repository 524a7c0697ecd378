/*
 * Makes short-lived test certificates by running the openssl program through the shell. MakeTestCa
 * comes first, because MakeServerIdentity signs with the CA's certificate and key files. Paths go
 * into the commands unquoted, so folders must have no spaces or shell characters.
 */
#include "tests/sip/TestCertificates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace q5sip::test {

namespace {

void Openssl(const std::string& arguments) {
    const std::string command = "openssl " + arguments + " >/dev/null 2>&1";
    // The ASSERT leaves only this function: the caller goes on and still returns its paths, with
    // the failure recorded in the test.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace

TestCa MakeTestCa(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::create_directories(folder);
    TestCa ca{folder / "ca.pem", folder / "ca.key"};
    Openssl("req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=" + name + "' -keyout " + ca.key.string() +
            " -out " + ca.certificate.string());
    return ca;
}

TlsIdentity MakeServerIdentity(const std::filesystem::path& folder, const TestCa& ca,
                               const std::string& altNames) {
    std::filesystem::create_directories(folder);
    TlsIdentity server{folder / "server.pem", folder / "server.key"};
    const std::filesystem::path request = folder / "server.csr";
    const std::filesystem::path extensions = folder / "server.ext";
    // The names are given at signing through this file, as the request itself carries none.
    std::ofstream(extensions) << "subjectAltName=" << altNames << "\n";
    Openssl("req -newkey rsa:2048 -nodes -subj '/CN=q5 test registrar' -keyout " + server.key.string() +
            " -out " + request.string());
    Openssl("x509 -req -days 2 -in " + request.string() + " -CA " + ca.certificate.string() + " -CAkey " +
            ca.key.string() + " -CAcreateserial -extfile " + extensions.string() + " -out " +
            server.certificate.string());
    return server;
}

}  // namespace q5sip::test
