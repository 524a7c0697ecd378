// The client object of the CTI link, as the control's session adapter holds it.
//
//   CCtiClient ──owns──▶ CCtiSession ──owns──▶ CTCPClientHdl (network thread, timer thread)
//                                      └─owns─▶ CCtiCodec (numbers, sends and delivers messages)
//
// Setters, Start, Stop and every command run on the caller's thread. Records arrive at the delivery
// callback on the link's network thread (or its timer thread for a keep-alive time-out), with no lock
// held; the record lives only for the call.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "link/CtiCatalogue.h"
#include "link/CtiCommands.h"
#include "link/CtiRecords.h"
#include "link/LinkResult.h"
#include "link/LinkTimings.h"

namespace q5::link {

class CCtiSession;
class CCtiCodec;

// record: kRecordSize bytes, host byte order.
using DeliveryCallback = void (*)(const uint8_t* record, void* user);
// After each group of deliveries (the frames of one socket read, or one socket error record), on the
// delivering thread before it waits again: a receiver that queues the records wakes its reader here,
// once for the group.
using DeliveriesDoneCallback = void (*)(void* user);

class CCtiClient {
  public:
    CCtiClient();
    ~CCtiClient();
    CCtiClient(const CCtiClient&) = delete;
    CCtiClient& operator=(const CCtiClient&) = delete;

    // Settings, kept for Start and for every reconnect.
    void SetAutoReconnect(uint8_t on);
    void SetServerAddress(const char* address);  // dotted IPv4
    void SetServerPort(uint16_t port);
    void SetLoginType(uint8_t loginType);
    void SetUserName(const char* userName);
    void SetPassword(const char* password);
    // Code page of the texts the caller passes (already converted); decides where a cut may fall.
    // false for an unknown name (the setting is then left as it was; the default is GBK).
    bool SetCodePage(const char* name);
    // Takes effect at the next Start.
    void SetTimings(const LinkTimings& timings);
    // Flow control from a receiver that queues the records (takes effect at the next Start): while
    // *hold is true the link reads nothing, so TCP pushes back on the server and nothing is lost.
    // *hold must outlive the client. ReceiveHoldReleased, on the caller's thread, resumes at once.
    void SetReceiveHold(const std::atomic<bool>* hold);
    void ReceiveHoldReleased();

    // Where records go; Start sets it too. Lets a host (or a test) feed a handler without a server.
    void SetDeliveryCallback(DeliveryCallback callback, void* user) {
        callback_ = callback;
        user_ = user;
    }
    // Called with the delivery callback's user; set before Start.
    void SetDeliveriesDoneCallback(DeliveriesDoneCallback done) { done_ = done; }

    // Ok started now; AlreadyStarted changes nothing; Failed when the link could not be started.
    LinkResult Start(DeliveryCallback callback, void* user);
    // Queues the logout frame, gives it a bounded chance to leave and stops the link.
    void Stop();
    bool IsStarted() const { return started_; }

    // Name of a SVR_MT_LOGIN_FAIL reason code.
    static const char* LoginFailReasonName(int reason);

    // Sends the command's request with the method's arguments (mapped onto the request's fields by its
    // row) and returns what its result kind gives; a command without a request sends nothing.
    int Send(const CommandSpec& command, std::span<const FieldArg> args);
    // By the method's name; -1 and nothing sent for a name without a row.
    int Send(std::string_view method, std::initializer_list<FieldArg> args);

    // Used by the codec on the delivering thread.
    void Deliver(const uint8_t* record);
    void DeliveriesDone();

  private:
    std::unique_ptr<CCtiSession> session_;
    CCtiCodec* codec_ = nullptr;  // owned by the session; known once started
    bool started_ = false;
    DeliveryCallback callback_ = nullptr;
    DeliveriesDoneCallback done_ = nullptr;
    void* user_ = nullptr;
};

}  // namespace q5::link
