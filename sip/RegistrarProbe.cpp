/*
 * Watches whether a SIP registrar still answers, by sending it an OPTIONS request once per
 * interval from a thread of its own. Run asks through a Connection, which opens a UDP, TCP or TLS
 * socket when it has none, sends the request and reads until an answer carries that request's
 * branch. Waits on the socket also poll an eventfd, which the destructor writes to end them early.
 * Once the registrar has answered at least once, enough misses in a row call the lost callback on
 * the probe's thread and end the probing.
 */
#include "sip/RegistrarProbe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "sip/SipTls.h"

namespace q5sip {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds what a peer can make us hold by sending without ever answering. It is checked before each
// read, so the text may pass it by less than one chunk.
constexpr size_t kMaxAnswerBytes = 64 * 1024;

// Gives two characters per byte, so RandomHex(8) is 16 long. The generator belongs to the thread
// and needs no lock; its output serves to tell requests apart, not as a secret.
std::string RandomHex(size_t bytes) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string text;
    for (size_t i = 0; i < bytes; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof(digits), "%02x", static_cast<unsigned>(random() & 0xFF));
        text += digits;
    }
    return text;
}

// The search for the colon starts at the ']' of a bracketed IPv6 host, so the colons inside are
// not taken for the port's: "[a:b]:5070" gives "5070", and "[a:b]" the transport's default.
std::string PortOf(const std::string& hostPort, const std::string& transport) {
    const size_t close = hostPort.find(']');
    const size_t colon = hostPort.find(':', close == std::string::npos ? 0 : close);
    if (colon != std::string::npos)
        return hostPort.substr(colon + 1);
    return transport == "tls" ? "5061" : "5060";
}

std::string TransportToken(const std::string& transport) {
    if (transport == "tls")
        return "TLS";
    return transport == "tcp" ? "TCP" : "UDP";
}

// Never negative, because poll takes a negative timeout as no limit: a deadline already past would
// then wait forever.
int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// `via` is the local address and port of the socket in use. A SIP server copies the Via header
// into its answer, so the branch put there comes back and ties the answer to this request. The tag
// and the Call-ID are new each time, so requests do not belong together for the server. "rport"
// asks for the answer to go to the port the request came from.
std::string OptionsRequest(const RegistrarProbe::Target& target, const std::string& via,
                           const std::string& branch, unsigned sequence) {
    const std::string transport = target.transport == "udp" ? "" : ";transport=" + target.transport;
    return "OPTIONS sip:" + target.hostPort + transport + " SIP/2.0\r\n" + "Via: SIP/2.0/" +
           TransportToken(target.transport) + " " + via + ";branch=" + branch + ";rport\r\n" +
           "Max-Forwards: 70\r\n" + "From: <" + target.fromUri + ">;tag=" + RandomHex(6) + "\r\n" +
           "To: <sip:" + target.hostPort + ">\r\n" + "Call-ID: " + RandomHex(12) + "@q5\r\n" +
           "CSeq: " + std::to_string(sequence) + " OPTIONS\r\n" + "Accept: application/sdp\r\n" +
           "Content-Length: 0\r\n\r\n";
}

// Any status counts, an error such as 404 too, since it also shows that the registrar is alive. A
// head whose blank line has not arrived yet gives false, and the caller reads on. An answer with
// another branch is passed over and the search goes on behind it.
bool HoldsAnswerTo(const std::string& received, const std::string& branch) {
    for (size_t start = received.find("SIP/2.0 "); start != std::string::npos;
         start = received.find("SIP/2.0 ", start + 1)) {
        const size_t end = received.find("\r\n\r\n", start);
        if (end == std::string::npos)
            return false;
        const std::string head = received.substr(start, end - start);
        if (head.find("branch=" + branch) != std::string::npos)
            return true;
    }
    return false;
}

// One socket to the target, opened on demand and closed after a miss; every wait also watches the
// probe's wake-up, so stopping never waits for the network.
class RegistrarProbe::Connection {
  public:
    enum class Outcome { Answered, Missed, Stopped };

    // Keeps a reference to the target, which must outlive the connection.
    Connection(const Target& target, int wakeFd) : target_(target), wakeFd_(wakeFd) {}
    ~Connection() { Close(); }

    Outcome Ask(unsigned sequence, Clock::time_point deadline) {
        if (fd_ < 0) {
            // Open may fail with a socket or TLS objects already made; they are released here, so
            // the next Ask starts from nothing.
            if (const Outcome opened = Open(deadline); opened != Outcome::Answered) {
                Close();
                return opened;
            }
        }
        // A new branch for each request keeps a late answer to an earlier one from counting for
        // this one. RFC 3261 fixes how a branch begins.
        const std::string branch = "z9hG4bK-q5-" + RandomHex(8);
        const Outcome asked = Exchange(OptionsRequest(target_, via_, branch, sequence), branch, deadline);
        if (asked != Outcome::Answered || target_.transport == "udp")
            Close();  // a stream out of step, or a datagram socket with an error pending: start afresh
        return asked;
    }

  private:
    Outcome Open(Clock::time_point deadline) {
        const bool datagram = target_.transport == "udp";
        addrinfo hints{};
        hints.ai_family = AF_INET;  // as the agent's baresip (-4)
        hints.ai_socktype = datagram ? SOCK_DGRAM : SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string host = HostOf(target_.hostPort);
        if (::getaddrinfo(host.c_str(), PortOf(target_.hostPort, target_.transport).c_str(), &hints,
                          &found) != 0)
            return Outcome::Missed;
        // Non-blocking, so that connecting, sending and the TLS steps return at once and the
        // waiting is left to WaitFor with its deadline and wake-up. Only the first address found
        // is tried.
        fd_ = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int connected = fd_ < 0 ? -1 : ::connect(fd_, found->ai_addr, found->ai_addrlen);
        ::freeaddrinfo(found);
        if (fd_ < 0 || (connected < 0 && errno != EINPROGRESS))
            return Outcome::Missed;
        if (connected < 0) {
            if (const Outcome ready = WaitFor(POLLOUT, deadline); ready != Outcome::Answered)
                return ready;
            // Writable means that the connecting is over, not that it worked: a refused connection
            // wakes the poll as well. SO_ERROR tells the two apart.
            int error = 0;
            socklen_t length = sizeof(error);
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                return Outcome::Missed;
        }
        // The system picks the local address and port while connecting, so the Via text can be
        // made only now. On a datagram socket, connect sends nothing but still fixes both. The
        // IPv4 structure fits because the lookup asked for AF_INET only.
        sockaddr_in local{};
        socklen_t length = sizeof(local);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        char address[INET_ADDRSTRLEN] = "0.0.0.0";
        ::inet_ntop(AF_INET, &local.sin_addr, address, sizeof(address));
        via_ = std::string(address) + ":" + std::to_string(ntohs(local.sin_port));
        return target_.transport == "tls" ? Handshake(host, deadline) : Outcome::Answered;
    }

    // The trust settings go into the context before SSL_new, as the connection takes its settings
    // from the context at that moment. Any failure is a miss like others, and Close releases what
    // was made.
    Outcome Handshake(const std::string& host, Clock::time_point deadline) {
        context_ = SSL_CTX_new(TLS_client_method());
        std::string problem;
        if (!context_ || !TrustServerOf(context_, host, target_.caFile, nullptr, &problem))
            return Outcome::Missed;
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
        // Names the host in the handshake, so that a server with several names can choose the
        // matching certificate.
        SSL_set_tlsext_host_name(ssl_, host.c_str());
        return Drive([this] { return SSL_connect(ssl_); }, deadline);
    }

    // Runs an SSL step until it is done, waiting on the socket as it asks.
    template <class Step>
    Outcome Drive(Step step, Clock::time_point deadline) {
        // The step is repeated with the same arguments after a wait, as OpenSSL requires of an
        // unfinished SSL_write; so the request must stay unchanged until Drive returns. A write
        // may ask for readability and a read for writability, which is why the error decides what
        // to wait for, not the step.
        while (true) {
            const int result = step();
            if (result > 0)
                return Outcome::Answered;
            const int error = SSL_get_error(ssl_, result);
            // OpenSSL's error queue belongs to the thread: an entry left behind could make
            // SSL_get_error misjudge a later call.
            ERR_clear_error();
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
                return Outcome::Missed;
            if (const Outcome ready = WaitFor(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
                ready != Outcome::Answered)
                return ready;
        }
    }

    Outcome Exchange(const std::string& request, const std::string& branch, Clock::time_point deadline) {
        if (const Outcome sent = Send(request, deadline); sent != Outcome::Answered)
            return sent;
        std::string received;
        char chunk[4096];
        while (received.size() < kMaxAnswerBytes) {
            if (const Outcome ready = WaitFor(POLLIN, deadline); ready != Outcome::Answered)
                return ready;
            ssize_t n;
            if (ssl_) {
                n = SSL_read(ssl_, chunk, sizeof(chunk));
                if (n <= 0) {
                    const int error = SSL_get_error(ssl_, static_cast<int>(n));
                    ERR_clear_error();
                    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                        continue;
                    return Outcome::Missed;
                }
            } else {
                n = ::recv(fd_, chunk, sizeof(chunk), 0);
                // A poll may report a socket on which recv then finds nothing; this goes back to
                // waiting under the same deadline.
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
                if (n <= 0)
                    return Outcome::Missed;  // closed, or refused (an ICMP error on the datagram socket)
            }
            received.append(chunk, static_cast<size_t>(n));
            // On a stream the answer may come in pieces, so the search covers all that was
            // received, not just the last chunk.
            if (HoldsAnswerTo(received, branch))
                return Outcome::Answered;
            if (target_.transport == "udp")
                received.clear();  // one datagram, one message
        }
        return Outcome::Missed;
    }

    Outcome Send(const std::string& request, Clock::time_point deadline) {
        if (ssl_)
            return Drive([&] { return SSL_write(ssl_, request.data(), static_cast<int>(request.size())); },
                         deadline);
        for (size_t sent = 0; sent < request.size();) {
            // The socket may take only part of the request; `sent` marks where to go on.
            // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of
            // SIGPIPE.
            const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (const Outcome ready = WaitFor(POLLOUT, deadline); ready != Outcome::Answered)
                    return ready;
            } else {
                return Outcome::Missed;
            }
        }
        return Outcome::Answered;
    }

    // Answered: the socket is ready for `events`; Missed: the deadline passed; Stopped: woken.
    Outcome WaitFor(short events, Clock::time_point deadline) {
        while (true) {
            pollfd watched[] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
            // The time left is worked out anew on each turn, so interruptions by signals do not
            // lengthen the wait.
            const int n = ::poll(watched, 2, MillisecondsUntil(deadline));
            if (n < 0 && errno == EINTR)
                continue;
            // Tested before the timeout and the socket, so a stop wins over an answer arriving at
            // the same moment. The eventfd is not read in this code: once written it stays
            // readable, and later waits end at once too. A failed poll also counts as a stop and
            // ends the probe without reporting a loss.
            if (n < 0 || watched[1].revents)
                return Outcome::Stopped;
            if (n == 0)
                return Outcome::Missed;
            return Outcome::Answered;  // readable, writable, or an error the next call reports
        }
    }

    // The SSL object goes first, while its descriptor is still open; SSL_set_fd does not hand over
    // the descriptor, so it is closed separately. The resets allow a second call, as from the
    // destructor after a miss, and fd_ at -1 makes the next Ask open a new socket.
    void Close() {
        if (ssl_)
            SSL_free(ssl_);
        if (context_)
            SSL_CTX_free(context_);
        if (fd_ >= 0)
            ::close(fd_);
        ssl_ = nullptr;
        context_ = nullptr;
        fd_ = -1;
    }

    const Target& target_;
    const int wakeFd_;
    int fd_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    // Local "address:port" for the Via header, set by Open and used for each request on the same
    // socket.
    std::string via_;
};

// The thread runs as soon as thread_ is constructed, and Run uses the other members, so thread_
// must be declared after them.
RegistrarProbe::RegistrarProbe(Target target, std::chrono::milliseconds interval, std::function<void()> lost)
    : target_(std::move(target)),
      interval_(interval),
      lost_(std::move(lost)),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

// The stop request comes before the write, so a thread that wakes up finds it set; the request
// alone would not end a poll. The eventfd is closed after the join because the thread still polls
// it until then. This must not run on the probe's own thread, as from the lost callback: it would
// join itself.
RegistrarProbe::~RegistrarProbe() {
    thread_.request_stop();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof(one));
    thread_.join();
    ::close(wakeFd_);
}

void RegistrarProbe::Run(std::stop_token stop) {
    // OpenSSL writes with write(): a registrar gone would end the host with SIGPIPE. Blocked on
    // this thread only, the signal stays pending here and goes with the thread.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    Connection connection(target_, wakeFd_);
    bool everAnswered = false;
    int misses = 0;
    for (unsigned sequence = 1; !stop.stop_requested(); ++sequence) {
        // Both the deadline for the answer and the time of the next request. With an interval of
        // 30 seconds, an answer after 2 leaves 28 to wait, while a request that times out is
        // followed by the next at once.
        const Clock::time_point due = Clock::now() + interval_;
        switch (connection.Ask(sequence, due)) {
            case Connection::Outcome::Stopped:
                return;
            case Connection::Outcome::Answered:
                everAnswered = true;
                misses = 0;
                break;
            case Connection::Outcome::Missed:
                // Misses before the first answer do not count, so a registrar that never answers
                // OPTIONS is not reported as lost. An answer sets the count back to 0.
                if (everAnswered && ++misses >= kMissesForLoss) {
                    // Returning right after the call means the loss is reported at most once in
                    // the probe's life.
                    lost_();
                    return;
                }
                break;
        }
        // Waits out the rest of the interval. Without it, a refused connection, which fails at
        // once, would be tried again without a pause.
        pollfd wake{wakeFd_, POLLIN, 0};
        while (!stop.stop_requested() && ::poll(&wake, 1, MillisecondsUntil(due)) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace q5sip
