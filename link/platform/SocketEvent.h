// The Winsock event model on poll and a wake-up event.
//
// One event object watches one non-blocking socket at a time and reports, like WSAEnumNetworkEvents:
//   FD_CONNECT  once, when a connect completes (with its error);
//   FD_READ     when data is readable; re-armed only by the next recv that returns data or would block;
//   FD_CLOSE    once, after the peer's shutdown or a reset (with its error);
//   FD_WRITE    after a successful connect and after a send that would block, once the socket is writable.
// Signal() wakes a Wait from any thread, as WSASetEvent does.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/platform/WakeEvent.h"

namespace q5::link {

enum NetworkEventBit : uint32_t {
    FD_READ = 1u << 0,
    FD_WRITE = 1u << 1,
    FD_CONNECT = 1u << 4,
    FD_CLOSE = 1u << 5,
};

struct NetworkEvents {
    uint32_t events = 0;
    int readError = 0;
    int writeError = 0;
    int connectError = 0;
    int closeError = 0;
};

class SocketEvent {
  public:
    SocketEvent() = default;
    ~SocketEvent();
    SocketEvent(const SocketEvent&) = delete;
    SocketEvent& operator=(const SocketEvent&) = delete;

    bool Create();
    void Close();
    bool Valid() const { return wake_.Valid(); }

    // Watches socket (after a non-blocking connect was started); -1 watches nothing.
    void Select(int socket);
    void Signal();

    // true when something happened (network event or signal), false on time-out.
    bool Wait(int timeoutMs);
    // The network events of the last Wait; they are reset by this call.
    NetworkEvents Enumerate();

    // While held, Wait does not watch the socket at all (nothing is read, and a close waits behind the
    // data that came before it).
    void HoldReading(bool hold) { readHeld_ = hold; }

    // Re-arming after the socket calls of the owner.
    void NoteRecv(bool rearm);
    void NoteSendWouldBlock();

  private:
    base::WakeEvent wake_;
    std::atomic<bool> wakePending_{false};
    int socket_ = -1;
    bool connectPending_ = false;
    bool readArmed_ = false;
    bool writeArmed_ = false;
    bool closeArmed_ = false;
    bool readHeld_ = false;
    bool failed_ = false;  // error or hang-up already reported: poll would keep repeating it
    short revents_ = 0;
};

}  // namespace q5::link
