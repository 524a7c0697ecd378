#include "link/TcpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "base/platform/WinsockErrors.h"

namespace q5::link {

namespace {
int fcntl_nonblock(int s) {
    int flags = fcntl(s, F_GETFL, 0);
    return flags < 0 ? -1 : fcntl(s, F_SETFL, flags | O_NONBLOCK);
}
}  // namespace

CTCPClient::CTCPClient(const LinkTimings& timings) : timings_(timings) {}

CTCPClient::~CTCPClient() {
    // The derived class stops the thread while its overrides still exist; this only tidies up.
    if (thread_.joinable()) {
        stopRequest_ = 1;
        thread_.join();
    }
    CloseSocket();
    event_.Close();
}

void CTCPClient::Log(int level, const char* location, const char* format, ...) {
    std::vector<LinkLogRepeatLimit::Dropped> told;
    const bool admitted = repeatLimit_.Admit(format, location, base::MonoClock::now(), &told);
    for (const auto& dropped : told) {
        char line[2048];
        std::snprintf(line, sizeof(line), "dropped %u more lines like [%s]", dropped.count, dropped.kind);
        WriteLog(4, dropped.location.c_str(), line);
    }
    if (!admitted)
        return;
    char message[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    WriteLog(level, location, message);
}

LinkResult CTCPClient::SetServer(const char* address, int port) {
    if (address == nullptr || port == 0)
        return LinkResult::Refused;
    std::snprintf(address_, sizeof(address_), "%.19s", address);
    port_ = port;
    return LinkResult::Ok;
}

LinkResult CTCPClient::Run() {
    running_ = 1;
    stopRequest_ = 0;
    if (!event_.Create()) {
        Log(4, "CTCPClient::Run", "Failed to Create WSAEvent!");
        Stop();
        return LinkResult::Failed;
    }
    try {
        thread_ = std::thread(&CTCPClient::Run_DealNetEvent, this);
    } catch (const std::system_error&) {
        Log(4, "CTCPClient::Run", "Failed to Create Thread_DealNetEvent!");
        Stop();
        return LinkResult::Failed;
    }
    return LinkResult::Ok;
}

void CTCPClient::Stop() {
    running_ = 0;
    stopRequest_ = 1;
    if (thread_.joinable()) {
        if (OnNetworkThread()) {
            // Stopped from a handler on the network thread: it ends after this turn.
            thread_.detach();
        } else {
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(timings_.stopWaitMs);
            while (threadId_.load() != std::thread::id() && std::chrono::steady_clock::now() < deadline) {
                event_.Signal();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (threadId_.load() != std::thread::id()) {
                // A handler is still busy; the socket and event must outlive it, so wait for it to return.
                Log(7, "CTCPClient::Stop", "Terminate Thread DealNetEven");
            }
            thread_.join();
        }
    }
    // The event stays open until destruction: the timer thread may still signal it while it ends.
    event_.Select(-1);
    CloseSocket();
    linkState_ = LINK_IDLE;
}

int CTCPClient::Reconnect() {
    Log(8, "CTCPClient::Reconnect", "Reconnect");
    if (running_ == 0)
        return 0;
    linkState_ = LINK_IDLE;
    return 1;
}

void CTCPClient::on_link_break(int error) {
    if (reconnectAttempts_ % 10 == 0 && linkState_ != LINK_IDLE) {
        linkState_ = LINK_IDLE;
        on_socket_error(error);
    }
}

void CTCPClient::ResetKeepAlive() {
    keepAlive_ = 3;
}

bool CTCPClient::CountDownKeepAlive() {
    // Not reading, the link cannot see the server's frames: silence is then no sign of a dead link.
    if (ReceiveHeld())
        return true;
    uint8_t value = keepAlive_.load();
    if (value == 0)
        return false;
    keepAlive_ = value - 1;
    return true;
}

void CTCPClient::CloseSocket() {
    int old = socket_.exchange(-1);
    if (old >= 0)
        close(old);
}

LinkResult CTCPClient::LauchConnectCall(int* error) {
    // A failed step is logged with its Winsock code, which the caller gets too.
    const auto fail = [this, error](const char* what, int code) {
        Log(4, "CTCPClient::LauchConnectCall", "%s%d", what, code);
        if (error != nullptr)
            *error = code;
        return LinkResult::Failed;
    };
    connectDeadline_.reset();
    CloseSocket();
    event_.Select(-1);
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0)
        return fail("Create socket Error! ErrorCode:", base::WsaErrorFromErrno(errno));
    socket_ = s;
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (!event_.Valid() || fcntl_nonblock(s) != 0)
        return fail("WSAEventSelect Error! ErrorCode:", base::WsaErrorFromErrno(errno));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
        return fail("bind error:", base::WsaErrorFromErrno(errno));
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port_));
    // No name resolution. A text that is not a dotted address would make inet_addr dial 255.255.255.255;
    // it is refused here with the code Winsock gives for that address.
    if (inet_pton(AF_INET, address_, &server.sin_addr) != 1)
        return fail("connect error:", base::WSAEADDRNOTAVAIL);
    if (connect(s, reinterpret_cast<sockaddr*>(&server), sizeof(server)) != 0) {
        const int code = base::WsaErrorFromErrno(errno);
        if (code != base::WSAEWOULDBLOCK && code != base::WSAEINPROGRESS)
            return fail("connect error:", code);
    }
    event_.Select(s);
    return LinkResult::Ok;
}

void CTCPClient::RequestConnect() {
    connectRequested_ = true;
    event_.Signal();
}

void CTCPClient::Connect() {
    int error = 0;
    if (LauchConnectCall(&error) == LinkResult::Ok) {
        linkState_ = LINK_CONNECTING;
        connectDeadline_ = base::MonoClock::now() + std::chrono::milliseconds(timings_.connectTimeoutMs);
        return;
    }
    // Failed before it was under way: the same break path as a failed completion, so a retry follows.
    linkState_ = LINK_CONNECTING;
    on_link_break(error);
}

int CTCPClient::SendBytes(const uint8_t* bytes, int count, int* error) {
    int s = socket_.load();
    ssize_t n = s < 0 ? -1 : send(s, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
    if (n < 0) {
        *error = s < 0 ? base::WSAENOTSOCK : base::WsaErrorFromErrno(errno);
        if (*error == base::WSAEWOULDBLOCK)
            event_.NoteSendWouldBlock();
        return -1;
    }
    return static_cast<int>(n);
}

int CTCPClient::TurnWaitMs(bool readingHeld) const {
    // Every push, reconnect request, hold release and Stop signals the event, and the socket reports the
    // rest: a turn with nothing due waits as long as it takes, so an idle link costs no wake-ups.
    int waitMs = -1;
    // While reading is held the socket is not watched, not even for room to send: a frame that met a
    // full socket is tried again every netWaitMs.
    if (readingHeld && SendPending())
        waitMs = timings_.netWaitMs;
    if (connectDeadline_) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(*connectDeadline_ - base::MonoClock::now()).count();
        const long long bound = waitMs < 0 ? std::numeric_limits<int>::max() : waitMs;
        waitMs = static_cast<int>(std::clamp<long long>(left, 0, bound));
    }
    return waitMs;
}

void CTCPClient::CheckConnectDeadline() {
    if (!connectDeadline_ || base::MonoClock::now() < *connectDeadline_)
        return;
    // A server that drops the SYN would otherwise keep the attempt open for the kernel's retries.
    connectDeadline_.reset();
    Log(4, "CTCPClient::LauchConnectCall", "connect timeout:%u ms,errCode:%d", timings_.connectTimeoutMs,
        base::WSAETIMEDOUT);
    event_.Select(-1);
    CloseSocket();
    on_link_break(base::WSAETIMEDOUT);
}

void CTCPClient::Run_DealNetEvent() {
    threadId_ = std::this_thread::get_id();
    pthread_setname_np(pthread_self(), "cti-net");  // for top, perf and the wake-up counts
    Log(7, "CTCPClient::Run_DealNetEvent", "DealNetEvent Thread Run!");
    linkState_ = LINK_IDLE;
    Connect();
    while (stopRequest_ == 0) {
        if (connectRequested_.exchange(false))
            Connect();
        if (linkState_ == LINK_CONNECTED)
            OnSend();
        const bool held = ReceiveHeld();
        event_.HoldReading(held);
        const bool woken = event_.Wait(TurnWaitMs(held));
        CheckConnectDeadline();
        if (!woken)
            continue;
        NetworkEvents ev = event_.Enumerate();
        if (ev.events & FD_CONNECT) {
            DealEvent_FD_CONNECT(ev.connectError);
        } else if (ev.events & FD_READ) {
            DealEvent_FD_READ(ev.readError);
        } else if (ev.events & FD_CLOSE) {
            DealEvent_FD_CLOSE(ev.closeError);
        } else if (ev.events & FD_WRITE) {
            DealEvent_FD_WRITE(ev.writeError);
        }
    }
    Log(7, "CTCPClient::Run_DealNetEvent", "DealNetEvent Thread Stop!");
    threadId_ = std::thread::id();
}

void CTCPClient::DealEvent_FD_CONNECT(int error) {
    connectDeadline_.reset();
    Log(8, "CTCPClient::DealEvent_FD_CONNECT", "sock:[%d]into DealEvent_FD_CONNECT, ErrCode:%d",
        socket_.load(), error);
    if (error == 0) {
        linkState_ = LINK_CONNECTED;
        keepAlive_ = 3;
        connected_ = 1;
        on_connected();
        return;
    }
    // WSAEADDRNOTAVAIL included: a failed completion always takes the break path, so a retry follows.
    on_link_break(error);
}

void CTCPClient::DealEvent_FD_READ(int error) {
    if (error != 0) {
        Log(8, "", "NetEvent Read error:%d,link break\n", error);
        on_link_break(error);
        return;
    }
    Do_Recv();
}

void CTCPClient::DealEvent_FD_CLOSE(int error) {
    Log(8, "CTCPClient::DealEvent_FD_CLOSE", "into DealEvent_FD_CLOSE, ErrCode:%d", error);
    on_link_break(error != 0 ? error : base::WSAECONNRESET);
}

void CTCPClient::DealEvent_FD_WRITE(int error) {
    if (error != 0) {
        Log(4, "", "NetEvent Writeerror:%d,link break\n", error);
        on_link_break(error);
    }
}

void CTCPClient::Do_Recv() {
    // A read that filled what was asked for likely left more behind: it is read at once, without
    // waiting on the socket again, and the receiver hears once for the series, so under a flood its
    // reader wakes once per many reads. A short read ends the series: a lone frame goes on at once.
    constexpr int kReadsPerTurn = 8;
    for (int read = 0; read < kReadsPerTurn; ++read) {
        const RecvResult result = RecvOnce(read == 0);
        if (result != RecvResult::Full || ReceiveHeld()) {
            OnRecvEnd();
            if (result == RecvResult::Failed)
                BreakOnRecvFailure();
            return;
        }
    }
    OnRecvEnd();
}

CTCPClient::RecvResult CTCPClient::RecvOnce(bool first) {
    // As much as the handler can take whole: more frames per read, and so fewer reads and wake-ups.
    uint8_t buffer[4096];
    const size_t room = ReceiveRoom();
    const size_t want = room > 0 && room < sizeof(buffer) ? room : sizeof(buffer);
    int s = socket_.load();
    ssize_t n = recv(s, buffer, want, 0);
    if (n > 0) {
        event_.NoteRecv(true);
        OnRecvPart(buffer, static_cast<int>(n));
        return static_cast<size_t>(n) == want ? RecvResult::Full : RecvResult::Short;
    }
    recvError_ = n == 0 ? 0 : base::WsaErrorFromErrno(errno);
    if (recvError_ == base::WSAEWOULDBLOCK) {
        event_.NoteRecv(true);
        if (first)
            Log(8, "CTCPClient::Do_Recv", "recv failed, WSAEWOULDBLOCK");
        return RecvResult::Short;
    }
    return RecvResult::Failed;
}

// After the records read before the failure have gone on.
void CTCPClient::BreakOnRecvFailure() {
    if (recvError_ == 0) {
        Log(4, "", "recv len=0,link break");
        on_link_break(base::WSAECONNRESET);
        return;
    }
    BreakOnSocketFailure("recv", recvError_);
}

void CTCPClient::BreakOnSocketFailure(const char* operation, int code) {
    char desc[1024];
    base::GetErrorText(code, desc);
    Log(4, "", "%s len<0,errCode:%d,desc:[%s],link break", operation, code, desc);
    on_link_break(code);
}

}  // namespace q5::link
