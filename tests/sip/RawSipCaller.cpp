#include "tests/sip/RawSipCaller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

namespace q5sip::test {

namespace {

std::string RandomToken() {
    static std::mt19937_64 random{std::random_device{}()};
    return std::to_string(random());
}

// The value of header `name` in a SIP message, "" when it has none.
std::string Header(const std::string& message, const std::string& name) {
    const std::string key = "\r\n" + name + ":";
    const size_t at = message.find(key);
    if (at == std::string::npos)
        return {};
    const size_t start = message.find_first_not_of(' ', at + key.size());
    return message.substr(start, message.find("\r\n", start) - start);
}

int StatusOf(const std::string& answer) {
    return answer.rfind("SIP/2.0 ", 0) == 0 ? std::atoi(answer.c_str() + 8) : 0;
}

}  // namespace

RawSipCaller::RawSipCaller(const std::string& localAddress, const std::string& number)
    : local_(localAddress), number_(number) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, localAddress.c_str(), &addr.sin_addr);
    socklen_t len = sizeof(addr);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0) << "bind " << localAddress;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    localPort_ = ntohs(addr.sin_port);
}

RawSipCaller::~RawSipCaller() {
    if (fd_ >= 0)
        ::close(fd_);
}

void RawSipCaller::Invite(const std::string& user, int port, const std::string& displayName) {
    port_ = port;
    requestUri_ = "sip:" + user + "@127.0.0.1:" + std::to_string(port);
    callId_ = RandomToken() + "@" + local_;
    fromTag_ = RandomToken();
    branch_ = "z9hG4bK" + RandomToken();
    provisional_.clear();
    const std::string contact = "sip:" + number_ + "@" + local_ + ":" + std::to_string(localPort_);
    const std::string sdp = "v=0\r\no=- 1 1 IN IP4 " + local_ + "\r\ns=-\r\nc=IN IP4 " + local_ +
                            "\r\nt=0 0\r\nm=audio 9 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    const std::string invite =
        "INVITE " + requestUri_ + " SIP/2.0\r\nVia: SIP/2.0/UDP " + local_ + ":" +
        std::to_string(localPort_) + ";branch=" + branch_ + ";rport\r\nMax-Forwards: 70\r\nFrom: \"" +
        displayName + "\" <" + contact + ">;tag=" + fromTag_ + "\r\nTo: <" + requestUri_ +
        ">\r\nCall-ID: " + callId_ + "\r\nCSeq: 1 INVITE\r\nContact: <" + contact +
        ">\r\nContent-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" +
        sdp;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::sendto(fd_, invite.data(), invite.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
              static_cast<ssize_t>(invite.size()));
}

std::string RawSipCaller::Received(std::chrono::milliseconds timeout) {
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(timeout.count())) <= 0)
        return {};
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

int RawSipCaller::FinalStatus(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string answer = Received(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()));
        const int status = StatusOf(answer);
        if (status == 0 || Header(answer, "Call-ID") != callId_)
            continue;
        if (status < 200) {
            provisional_ += " " + std::to_string(status);
            continue;
        }
        if (status >= 300)
            Acknowledge(answer);
        return status;
    }
    return 0;
}

bool RawSipCaller::Saw(int status) const {
    return provisional_.find(" " + std::to_string(status)) != std::string::npos;
}

// A final answer that is no 2xx is acknowledged within its transaction, or it is sent again.
void RawSipCaller::Acknowledge(const std::string& answer) {
    const std::string ack = "ACK " + requestUri_ + " SIP/2.0\r\nVia: SIP/2.0/UDP " + local_ + ":" +
                            std::to_string(localPort_) + ";branch=" + branch_ +
                            ";rport\r\nMax-Forwards: 70\r\n" + "From: " + Header(answer, "From") +
                            "\r\nTo: " + Header(answer, "To") + "\r\nCall-ID: " + callId_ +
                            "\r\nCSeq: 1 ACK\r\nContent-Length: 0\r\n\r\n";
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, ack.data(), ack.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
}

}  // namespace q5sip::test
