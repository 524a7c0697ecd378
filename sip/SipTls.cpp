/*
 * Sets up OpenSSL contexts for both ends of a TLS connection: the checks a client makes on its
 * server, and a throwaway certificate for a server without one. The two text helpers cut the host
 * out of a host and port and format a refusal as a single line. Failures come back as false with a
 * text in problem.
 */
#include "sip/SipTls.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <memory>

namespace q5sip {

namespace {

bool IsAddress(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

bool TrustServerOf(SSL_CTX* context, const std::string& host, const std::string& caFile, SSL_verify_cb verify,
                   std::string* problem) {
    if (SSL_CTX_set_default_verify_paths(context) != 1) {
        *problem = "the system's CA certificates cannot be read";
        return false;
    }
    // Adds to the system's CAs loaded above instead of replacing them.
    if (!caFile.empty() && SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) != 1) {
        *problem = "q5.ini CaFile has no usable certificate: " + caFile;
        return false;
    }
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
    // An address is matched against the certificate's IP entries and a name against its DNS names,
    // so the two need different calls.
    const int named = IsAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                                      : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    if (named != 1) {
        *problem = "not a host name: " + host;
        return false;
    }
    // A wildcard must fill the whole label: "*.example.com" still matches, "sip*.example.com" does
    // not.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // Peer verification is switched on last, so after a false return the context must not be used
    // to connect.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, verify);
    return true;
}

bool UseSelfSignedCertificate(SSL_CTX* context, const std::string& commonName, std::string* problem) {
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), &X509_free);
    constexpr long kYear = 365L * 24 * 3600;
    X509_NAME* name = certificate ? X509_get_subject_name(certificate.get()) : nullptr;
    // The chain stops at the first failure. Version 2 means X.509 v3, and the start lies an hour
    // back to tolerate a peer's slow clock. The subject must be filled before it is copied as
    // issuer, and signing follows once all fields are set. The context takes its own references,
    // so the local owners may free theirs.
    const bool made = key && name && X509_set_version(certificate.get(), 2) == 1 &&
                      ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1) == 1 &&
                      X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) &&
                      X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kYear) &&
                      X509_set_pubkey(certificate.get(), key.get()) == 1 &&
                      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                                 reinterpret_cast<const unsigned char*>(commonName.c_str()),
                                                 -1, -1, 0) == 1 &&
                      X509_set_issuer_name(certificate.get(), name) == 1 &&
                      X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0 &&
                      SSL_CTX_use_certificate(context, certificate.get()) == 1 &&
                      SSL_CTX_use_PrivateKey(context, key.get()) == 1;
    if (!made)
        *problem = "no self-signed certificate could be made";
    return made;
}

std::string HostOf(const std::string& hostPort) {
    if (!hostPort.empty() && hostPort.front() == '[') {
        const size_t close = hostPort.find(']');
        // For "[::1]:5061" close is 4, so three characters from index 1 give "::1". Without a
        // closing bracket the rest is taken.
        return hostPort.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return hostPort.substr(0, hostPort.find(':'));
}

std::string RefusalLine(const std::string& host, const std::string& reason) {
    std::string line = host + "\t" + reason;
    // Line breaks inside the reason become spaces, so one refusal stays one line for whoever reads
    // the notes.
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    return line + "\n";
}

}  // namespace q5sip
