// Winsock error texts and codes, the program folder, code-page cuts and the socket event object.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "base/platform/WinsockErrors.h"
#include "link/platform/SocketEvent.h"
#include "sim/cti/Loopback.h"
#include "tests/link/LinkTestSupport.h"

namespace q5::link {
namespace {

TEST(LinkErrorText, TableWordings) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {10054, "Connection reset by peer."},
        {10060, "Connection timed out."},
        {10061, "Connection refused."},
        {10049, "Cannot assign requested address."},
        {10035, "Resource temporarily unavailable."},
        {997, "Overlapped operations will complete later. "},
        {10037, "Operation already in progress"},
        {10041, "Protocol wrong type for socket"},
        {10045, "Operation not supported"},
        {10070, "Stale file handle reference"},
        {10102, "No more results."},
        {10110, "No more results."},
        {10111, "Call was canceled."},
        {10112, "Database query was refused."},
        {11005, "QOS receivers."},
        {11015, "QOS generic error."},
        {6, "Specified event object handle is invalid."},
    };
    for (const Case& c : cases) {
        char text[1024];
        EXPECT_TRUE(base::GetErrorText(c.code, text)) << c.code;
        EXPECT_STREQ(c.text, text) << c.code;
    }
}

TEST(LinkErrorText, EveryListedCodeHasAText) {
    auto covered = [](int code) {
        return code == 6 || code == 8 || code == 87 || (code >= 995 && code <= 997) || code == 10004 ||
               code == 10009 || code == 10013 || code == 10014 || code == 10022 || code == 10024 ||
               (code >= 10035 && code <= 10071) || (code >= 10091 && code <= 10093) ||
               (code >= 10101 && code <= 10112) || (code >= 11001 && code <= 11015);
    };
    for (int code = 0; code < 11100; ++code) {
        char text[1024];
        const bool known = base::GetErrorText(code, text);
        EXPECT_EQ(covered(code), known) << code;
        if (!known) {
            EXPECT_EQ("Unknown errCode:[" + std::to_string(code) + "].", std::string(text));
        }
    }
}

TEST(LinkErrorText, PosixErrorsMapToWinsockCodes) {
    struct Case {
        int posix;
        int wsa;
    } cases[] = {{0, 0},
                 {ECONNRESET, 10054},
                 {ETIMEDOUT, 10060},
                 {ECONNREFUSED, 10061},
                 {EADDRNOTAVAIL, 10049},
                 {EWOULDBLOCK, 10035},
                 {EINPROGRESS, 10036},
                 {EPIPE, 10054},
                 {ENETUNREACH, 10051},
                 {EHOSTUNREACH, 10065},
                 {ENOTCONN, 10057}};
    for (const Case& c : cases)
        EXPECT_EQ(c.wsa, base::WsaErrorFromErrno(c.posix)) << c.posix;
    // Without a counterpart the code stays recognisable and is never mistaken for a Winsock one.
    EXPECT_EQ(-ENOENT, base::WsaErrorFromErrno(ENOENT));
}

// A listener on an ephemeral loopback port, closed at the end of its scope.
struct Listener : q5::sim::LoopbackListener {
    Listener() {
        const q5::sim::SimResult opened = q5::sim::ListenOnLoopback(0, 0, 4, this);
        EXPECT_TRUE(opened.ok) << opened.error;
    }
    ~Listener() {
        if (fd >= 0)
            close(fd);
    }
};

int StartConnect(uint16_t port) {
    return q5::sim::ConnectToLoopback(port, SOCK_NONBLOCK);
}

// Waits up to 1 s for the next turn that reports something.
NetworkEvents NextEvents(SocketEvent& ev) {
    for (int i = 0; i < 1000; ++i) {
        if (ev.Wait(1)) {
            NetworkEvents e = ev.Enumerate();
            if (e.events != 0)
                return e;
        }
    }
    return {};
}

TEST(LinkSocketEvent, ReportsConnectReadAndCloseTheWinsockWay) {
    Listener listener;
    SocketEvent ev;
    ASSERT_TRUE(ev.Create());
    int s = StartConnect(listener.port);
    ev.Select(s);
    NetworkEvents e = NextEvents(ev);
    EXPECT_EQ(FD_CONNECT | FD_WRITE, e.events);
    EXPECT_EQ(0, e.connectError);
    int peer = accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // Nothing more until the peer writes: connect and write are not repeated.
    EXPECT_FALSE(ev.Wait(20));

    ASSERT_EQ(3, write(peer, "abc", 3));
    e = NextEvents(ev);
    EXPECT_EQ(FD_READ, e.events);
    // Not re-armed before a recv.
    EXPECT_FALSE(ev.Wait(20) && ev.Enumerate().events != 0);
    char buf[16];
    EXPECT_EQ(3, recv(s, buf, sizeof(buf), 0));
    ev.NoteRecv(true);

    shutdown(peer, SHUT_WR);
    e = NextEvents(ev);
    EXPECT_TRUE(e.events & FD_CLOSE);
    EXPECT_EQ(0, e.closeError);
    close(peer);
    close(s);
}

// A reset peer: the pending error stays for whoever reports it, the read when one is reported with the
// close, else the close itself.
TEST(LinkSocketEvent, AResetKeepsItsErrorForTheReadOrTheClose) {
    struct Case {
        const char* name;
        bool readReportedBefore;  // a read was reported and not yet answered by a recv: not re-armed
        uint32_t events;
        int closeError;
        int recvErrno;  // what the next recv meets
    } cases[] = {
        {"read armed", false, FD_READ | FD_CLOSE, 0, ECONNRESET},
        {"read not armed", true, FD_CLOSE, 10054, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listener listener;
        SocketEvent ev;
        ASSERT_TRUE(ev.Create());
        int s = StartConnect(listener.port);
        ev.Select(s);
        ASSERT_EQ(FD_CONNECT | FD_WRITE, NextEvents(ev).events);
        int peer = accept(listener.fd, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        if (c.readReportedBefore) {
            ASSERT_EQ(3, write(peer, "abc", 3));
            ASSERT_EQ(FD_READ, NextEvents(ev).events);
        }
        const linger reset{1, 0};
        ASSERT_EQ(0, setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset)));
        close(peer);
        const NetworkEvents e = NextEvents(ev);
        EXPECT_EQ(c.events, e.events);
        EXPECT_EQ(c.closeError, e.closeError);
        char buf[16];
        errno = 0;
        const ssize_t n = recv(s, buf, sizeof(buf), MSG_DONTWAIT);
        if (c.recvErrno != 0) {
            EXPECT_EQ(-1, n);
            EXPECT_EQ(c.recvErrno, errno);
        } else {
            EXPECT_NE(ECONNRESET, errno);  // the close took it
        }
        close(s);
    }
}

TEST(LinkSocketEvent, RefusedConnectCompletesWithItsCode) {
    uint16_t port;
    {
        Listener gone;
        port = gone.port;
    }
    SocketEvent ev;
    ASSERT_TRUE(ev.Create());
    int s = StartConnect(port);
    ev.Select(s);
    NetworkEvents e = NextEvents(ev);
    EXPECT_EQ(FD_CONNECT, e.events);
    EXPECT_EQ(10061, e.connectError);
    // A failed socket is not reported again and again.
    EXPECT_FALSE(ev.Wait(20) && ev.Enumerate().events != 0);
    close(s);
}

TEST(LinkSocketEvent, SignalWakesAWait) {
    SocketEvent ev;
    ASSERT_TRUE(ev.Create());
    ev.Signal();
    ev.Signal();
    EXPECT_TRUE(ev.Wait(1000));
    EXPECT_FALSE(ev.Wait(10));  // the signal was used up
}

TEST(LinkSocketEvent, SignalsRacingWithWaitsNeverGetStuck) {
    SocketEvent ev;
    ASSERT_TRUE(ev.Create());
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        // Many signals that find the flag clear, each racing the waiter's drain.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < end) {
            ev.Signal();
            for (std::atomic<int> spin = 0; spin < 50; ++spin) {
            }
        }
        done = true;
    });
    while (!done)
        ev.Wait(1);
    signaller.join();
    ev.Wait(0);  // whatever is left over
    // After any interleaving the next signal must still wake the next wait.
    ev.Signal();
    EXPECT_TRUE(ev.Wait(1000));
}

}  // namespace
}  // namespace q5::link
