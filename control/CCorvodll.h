#pragma once
// CCorvodll: the session adapter for PBX types 1 to 5. It keeps the connection settings, owns the
// CTI client of one agent line, turns each supported command into one request and hands every
// incoming record to HandleDLLMsg, which posts event records to the control's window.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/settings/PbxTypeFile.h"
#include "base/text/CodePage.h"
#include "control/EventRecord.h"

namespace q5::link {
class CCtiClient;
struct CommandSpec;
}  // namespace q5::link

namespace telvane {

struct RecordRow;

// One argument of a command method: a number (a bool as 1 or 0) or a text.
struct CommandArg {
    std::int64_t number = 0;
    std::string text;
    bool isText = false;
};

// The adapter's view of the control that owns it.
class AdapterOwner {
  public:
    // Queues the event record on the control's window; called on the link's threads. On true the
    // window owns the record; on false the caller still owns it. The host is woken by the next
    // WakeForEventRecords of the same thread, once for every record queued meanwhile.
    virtual bool PostEventRecord(std::unique_ptr<EventRecord>& record) = 0;
    virtual void WakeForEventRecords() {}
    // True while the window's queue is backlogged: the link then holds back (null: never).
    virtual const std::atomic<bool>* EventBacklog() const { return nullptr; }
    // A record to fill (the owner may hand out one used before) and the way back for one not posted.
    virtual std::unique_ptr<EventRecord> TakeEventRecord() { return std::make_unique<EventRecord>(); }
    virtual void ReturnEventRecord(std::unique_ptr<EventRecord> /*record*/) {}

  protected:
    ~AdapterOwner() = default;
};

class CCorvodll {
  public:
    // settings: code page and link timings, read from pbxtype.ini by the control.
    CCorvodll(AdapterOwner& owner, const q5::base::SystemSettings& settings);
    virtual ~CCorvodll();
    CCorvodll(const CCorvodll&) = delete;
    CCorvodll& operator=(const CCorvodll&) = delete;

    void set_remoteHostIP(const std::string& host);
    void set_remotePort(std::int32_t port);
    void set_loginType(std::int16_t type);
    void set_username(const std::string& user);
    void set_password(const std::string& password);

    void login(const std::string& user, const std::string& password);
    void logout();
    int open();
    void close();

    // One incoming record of kRecordSize bytes, on the link's threads. Its event record is queued; the
    // host is woken once the link has delivered the group the record came in.
    int HandleDLLMsg(const std::uint8_t* record);
    // The host thread made room in a backlogged queue: the link reads again.
    void EventQueueHasRoom();

    // One command of the catalogue, called for the control's method of that name: writes the row's
    // log line, sends its request through the client and returns what the row's result kind gives
    // (-1 for a sending command before login). Texts are UTF-8; they go out in the server's code page.
    std::int32_t Command(const q5::link::CommandSpec& command, std::span<const CommandArg> args);

  private:
    static void Deliver(const std::uint8_t* record, void* user);
    static void DeliveriesDone(void* user);
    void ApplyEffect(const RecordRow& row, const std::uint8_t* record);
    std::string Wire(const std::string& utf8) const { return codePage_.ToWire(utf8); }

    AdapterOwner& owner_;
    q5::base::SystemSettings settings_;
    q5::base::CodePage codePage_;

    std::string remoteHost_;
    std::int16_t remotePort_ = 0;
    std::int16_t loginType_ = 0;
    std::string userName_;

    std::unique_ptr<q5::link::CCtiClient> client_;
    bool loginActive_ = false;

    // Written by HandleDLLMsg on the link's threads, read nowhere else but there.
    std::atomic<std::int32_t> loginId_{0};
    std::atomic<std::uint8_t> userType_{0};
    std::atomic<int> loginState_{0};
    int dndState_ = 0;
    int holdPermissibility_ = 2;
    int dndValid_ = 0;
    int holdPermissionValid_ = 0;
};

}  // namespace telvane
