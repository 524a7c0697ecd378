// A descriptor that a polling thread watches and any thread can make readable: the one way a
// thread blocked in poll is woken from outside (the link's socket event, the pumpable host loop,
// the stand-in servers).
#pragma once

namespace q5::base {

class WakeEvent {
  public:
    WakeEvent() = default;
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // Creates the descriptor (non-blocking, closed on exec); true when it is open. Opening an open
    // event keeps it.
    bool Open();
    void Close();
    bool Valid() const { return fd_ >= 0; }
    // For poll with POLLIN; -1 while closed (poll then ignores the entry).
    int Fd() const { return fd_; }

    // Thread-safe: makes the descriptor readable until the next Clear. Does nothing while closed.
    void Signal() const;
    // Makes it unreadable again; any number of signals before are consumed at once.
    void Clear() const;

  private:
    int fd_ = -1;
};

}  // namespace q5::base
