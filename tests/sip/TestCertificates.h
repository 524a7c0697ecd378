// Certificates for TLS tests, made with the openssl program in a scratch folder: a CA of the
// test's own and a server certificate it signed for the names given.
#pragma once

#include <filesystem>
#include <string>

#include "tests/sip/Registrar.h"

namespace q5sip::test {

struct TestCa {
    std::filesystem::path certificate;  // what a client's CaFile names to trust it
    std::filesystem::path key;
};

// A new CA called `name` in `folder` (ca.pem, ca.key).
TestCa MakeTestCa(const std::filesystem::path& folder, const std::string& name);
// A server certificate signed by `ca` for `altNames` ("IP:127.0.0.1", "DNS:sip.example.com", ...,
// comma-separated).
TlsIdentity MakeServerIdentity(const std::filesystem::path& folder, const TestCa& ca,
                               const std::string& altNames);

}  // namespace q5sip::test
