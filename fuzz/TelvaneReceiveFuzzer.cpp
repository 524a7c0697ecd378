// Feeds arbitrary bytes, as they would arrive from the CTI server's socket, through the link
// handler's frame cutting and the codec into the session adapter's record handler, and frees the
// event records it posts after reading every value (so the sanitizers see each byte used).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>

#include "base/platform/DiagnosticLogs.h"
#include "control/CCorvodll.h"
#include "link/CtiClient.h"
#include "link/CtiSession.h"
#include "link/TcpClientHdl.h"

namespace {

class DiscardingOwner final : public telvane::AdapterOwner {
  public:
    bool PostEventRecord(std::unique_ptr<telvane::EventRecord>& record) override {
        for (const auto& event : record->events) {
            for (const auto& value : event.args) {
                if (value.Type() == com::VT_BSTR)
                    checksum_ += value.Bstr().size();
            }
        }
        if (checksum_ & 1)
            return false;  // refuse some posts, as a missing window would
        record.reset();    // an accepted post is ours to free
        return true;
    }

  private:
    std::size_t checksum_ = 0;
};

// A loopback port with no listener, so the client starts and its first connect is refused.
std::uint16_t ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

struct ReceivePath {
    DiscardingOwner owner;
    telvane::CCorvodll adapter{owner, q5::base::SystemSettings{}};
    q5::link::CCtiClient client;
    q5::link::CCtiSession session{&client};
    std::unique_ptr<q5::link::CTCPClientHdl> link;

    ReceivePath() {
        q5::base::SetLinkLogEcho(false);  // malformed frames are logged; keep the run fast
        client.SetAutoReconnect(0);
        client.SetServerAddress("127.0.0.1");
        client.SetServerPort(ClosedPort());
        client.Start([](const std::uint8_t* record,
                        void* user) { static_cast<telvane::CCorvodll*>(user)->HandleDLLMsg(record); },
                     &adapter);
        link = std::make_unique<q5::link::CTCPClientHdl>(&session);
        session.Codec()->Attach(link.get(), &client);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ReceivePath* path = new ReceivePath;  // lives for the whole run
    // OnRecv takes what one recv() returns; feed the input in socket-sized pieces.
    constexpr std::size_t kChunk = 2048;
    for (std::size_t at = 0; at < size; at += kChunk) {
        const std::size_t n = size - at < kChunk ? size - at : kChunk;
        path->link->OnRecv(data + at, static_cast<int>(n));
    }
    return 0;
}
