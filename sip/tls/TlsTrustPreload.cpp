// Preloaded into the agent's baresip: its SIP TLS context gets q5's trust (SipTls.h). re's
// tls_alloc is wrapped; baresip and re call it through their symbol tables, so the wrapper sees
// every context made. Only the stream TLS of SIP is touched, and only when the host names a
// server: DTLS (media keys) checks fingerprints of its own.
#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sip/SipTls.h"

namespace {

struct tls;  // re's, opaque here
using TlsAlloc = int (*)(tls**, int, const char*, const char*);
using TlsContext = void* (*)(const tls*);

constexpr int kTlsMethodStream = 0;  // TLS_METHOD_SSLV23 of re_tls.h

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Noted for the SIP back-end, which tells the agent; the connection is refused either way.
void NoteRefusal(const std::string& reason) {
    const std::string path = Variable(q5sip::kTlsRefusalsVariable);
    if (path.empty())
        return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string line = q5sip::RefusalLine(Variable(q5sip::kTlsHostVariable), reason);
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::string& trustProblem() {
    static std::string problem;
    return problem;
}

// A peer connecting to the agent: as baresip has it, no certificate is asked of it.
bool PeerConnectsToUs(X509_STORE_CTX* store) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    return ssl && SSL_is_server(ssl);
}

int RefuseEveryServer(int /*ok*/, X509_STORE_CTX* store) {
    if (PeerConnectsToUs(store))
        return 1;
    NoteRefusal(trustProblem());
    return 0;
}

int VerifyServer(int ok, X509_STORE_CTX* store) {
    if (PeerConnectsToUs(store))
        return 1;
    if (!ok) {
        const int error = X509_STORE_CTX_get_error(store);
        NoteRefusal(X509_verify_cert_error_string(error));
        std::fprintf(stderr, "q5 tls: certificate of %s refused: %s\n",
                     Variable(q5sip::kTlsHostVariable).c_str(), X509_verify_cert_error_string(error));
    }
    return ok;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int tls_alloc(tls** tlsp, int method, const char* keyfile,
                                                                const char* pwd) {
    static const auto real = reinterpret_cast<TlsAlloc>(::dlsym(RTLD_NEXT, "tls_alloc"));
    if (!real)
        return ENOSYS;
    const int err = real(tlsp, method, keyfile, pwd);
    const std::string host = Variable(q5sip::kTlsHostVariable);
    if (err != 0 || method != kTlsMethodStream || host.empty())
        return err;
    const auto contextOf = reinterpret_cast<TlsContext>(::dlsym(RTLD_DEFAULT, "tls_openssl_context"));
    SSL_CTX* context = contextOf ? static_cast<SSL_CTX*>(contextOf(*tlsp)) : nullptr;
    // A registrar that sends calls over a connection of its own to the agent's TLS listener finds
    // it with a certificate: one made in memory, as baresip has none of its own.
    std::string noCertificate;
    if (context && !keyfile && !q5sip::UseSelfSignedCertificate(context, "q5 SIP agent", &noCertificate))
        std::fprintf(stderr, "q5 tls: %s: calls cannot come in over TLS\n", noCertificate.c_str());
    std::string problem = "re has no TLS context";
    if (context &&
        q5sip::TrustServerOf(context, host, Variable(q5sip::kTlsCaFileVariable), VerifyServer, &problem))
        return 0;
    // Without the check no server is trusted: every connection is refused, with the reason noted.
    std::fprintf(stderr, "q5 tls: %s\n", problem.c_str());
    trustProblem() = problem;
    if (context)
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, RefuseEveryServer);
    return 0;
}
