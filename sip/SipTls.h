// The trust of the agent's SIP over TLS: the system's CAs and q5.ini's CaFile, as q5's web client
// trusts, and the registrar's (or proxy's) name checked against its certificate. baresip 1.0.0 makes
// its TLS connections without checking the server's certificate at all, so q5 puts this check into
// it: libq5sip-tls.so, preloaded into the agent's baresip, sets it on the TLS context baresip makes
// for SIP (the DTLS of media keeps its own fingerprint check). The registrar probe checks the same way.
#pragma once

#include <openssl/ssl.h>

#include <string>

namespace q5sip {

// The preload library's name beside libq5sip.so, and what it reads from the agent's environment.
inline constexpr const char* kTlsTrustLibrary = "libq5sip-tls.so";
inline constexpr const char* kTlsHostVariable = "Q5_SIP_TLS_HOST";          // the name to check
inline constexpr const char* kTlsCaFileVariable = "Q5_SIP_TLS_CAFILE";      // extra CAs, may be unset
inline constexpr const char* kTlsRefusalsVariable = "Q5_SIP_TLS_REFUSALS";  // where refusals are noted

// SSL_VERIFY_PEER with `verify` on `context`, its store the system's CAs and those in caFile (when
// given), and `host` (a name or an address) the one the server's certificate must be for. False,
// with `problem`, when the CAs cannot be loaded.
bool TrustServerOf(SSL_CTX* context, const std::string& host, const std::string& caFile, SSL_verify_cb verify,
                   std::string* problem);

// Gives `context` a new self-signed certificate for `commonName` (an EC P-256 key, valid a year),
// for a server that has none of its own. False with `problem` when OpenSSL cannot make one.
bool UseSelfSignedCertificate(SSL_CTX* context, const std::string& commonName, std::string* problem);

// "host:port" or "host" -> "host" ("[v6]:port" -> "v6").
std::string HostOf(const std::string& hostPort);

// A refusal as noted by the preload library: one line "host<TAB>reason".
std::string RefusalLine(const std::string& host, const std::string& reason);

}  // namespace q5sip
