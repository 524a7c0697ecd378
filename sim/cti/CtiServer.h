// Stand-in CTI server: a real TCP peer on 127.0.0.1 for the link's tests, the control's tests and the demo.
//
// One network thread runs everything (accept, read, frame cutting, answers, timed play); the public
// methods may be called from any thread and only queue work or read snapshots under the server's lock.
//
//   client ──FT_LOGIN──▶ frame answer (FT_LOGIN_OK / FT_LOGIN_FAIL) + SVR_MT_LOGIN_SUCC / SVR_MT_LOGIN_FAIL
//   client ──FT_HEARTBEAT──▶ FT_HEARTBEAT
//   client ──FT_DATA──▶ decoded (RequestDecoder), recorded, then played as a telephone system:
//
//   CLT_MT_DIAL          ▶ SVR_MT_CALLDIALTONE, SVR_MT_CALLDIALING, SVR_MT_CALLRINGBACK, and after the
//                          connect delay SVR_MT_CALLCONNECTED (IOFlag 9, assPhone = the dialled number)
//   CLT_MT_ONHOOK        ▶ SVR_MT_CALLIDLE (a pending connect is dropped)
//   CLT_MT_OFFHOOK       ▶ answers a ringing inbound call: SVR_MT_CALLCONNECTED (IOFlag 1); on an idle
//                          line it gives SVR_MT_CALLDIALTONE
//   CLT_MT_CALLCANCEL    ▶ like CLT_MT_ONHOOK
//   CLT_MT_SETNODISTURB  ▶ SVR_MT_NODISTRUB (result 0 = done, ext echoed) and SVR_MT_LINE_DND_UPDATE
//   CLT_MT_LINEPARK      ▶ SVR_MT_LINESTATE (state = park flag, Info "PARK" / "UNPARK")
//   CLT_MT_GETBOARDCOUNT ▶ SVR_MT_BOARDCOUNT (1); CLT_MT_ACDQUEUECALLS / CLT_MT_ACDLOGINAGENTS ▶ their
//   counts; CLT_MT_DEV_GETPBXCLOCK ▶ SVR_MT_DEV_GETPBXCLOCK with the local time; CLT_MT_GETLINEVOLTAGE ▶ 48 V
//   CLT_MT_CALLHOLD      ▶ SVR_MT_CALLONHOLD (status 1) on a connected call; CLT_MT_CALLUNHOLD ▶
//                          SVR_MT_CALLONHOLD (status 0); a hold the line may not make ▶
//                          SVR_MT_LINE_HOLD_PERMISSIBILITY (0) and the call stays as it was
//   CLT_MT_CALLDIVERT    ▶ consultation: SVR_MT_CALLONHOLD (status 1), SVR_MT_CALLONHOLDPENDTRANSFER
//                          (status 1), SVR_MT_CALLDIALTONE; the next CLT_MT_DIAL calls the colleague:
//                          SVR_MT_CALLDIALING, SVR_MT_CALLRINGBACK, and (when the colleague answers)
//                          SVR_MT_CALLCONNECTED (IOFlag 2) after the connect delay
//   CLT_MT_COMPLETEDIVERT▶ SVR_MT_CALLTRANSFERSUCC (status 1, assPhone = colleague), SVR_MT_CALLIDLE
//   CLT_MT_CANCELDIVERT  ▶ the colleague's leg goes, the caller is back: SVR_MT_CALLONHOLD (status 0);
//                          CLT_MT_CALLUNHOLD during a consultation does the same
//   How the switch answers hold requests (hold, retrieve, consult, cancel, complete) is a setting
//   (SetHoldReply): at once, never, with DMT_ERROROCCUR instead, or played late.
//   anything else (listen-in included: the catalogue has no answer for it) is only recorded.
//
// Inbound calls on command: OfferCall ▶ SVR_MT_CALLOFFERING (assPhone = caller, holdUserPhone = called);
// AnswerCall, CLT_MT_OFFHOOK or the answer delay ▶ SVR_MT_CALLCONNECTED (IOFlag 1); EndCall ▶
// SVR_MT_CALLIDLE, or SVR_MT_CALLDISCONNECTED when the far end hung up (the next CLT_MT_ONHOOK then
// gives SVR_MT_CALLIDLE); HangUpColleague ▶ SVR_MT_CALLDISCONNECTED for the consulted colleague's leg
// (the caller stays held).
//
// A caller on hold stays at the switch when the CTI link goes: the call waits for the next login of
// the same extension, which gets SVR_MT_CALLONHOLD (status 1) right after SVR_MT_LOGIN_SUCC.
//
// Choices where the protocol leaves the server free:
// - Message-level login: the user name of the login frame is the extension. Unknown extension: reason 2
//   (NOUSER); wrong password: reason 3 (INVALID PASSWORD); both also get FT_LOGIN_FAIL. With no accounts
//   configured every user is accepted with line id 1 and UserType 1.
// - A user on the frame-refuse list gets FT_LOGIN_FAIL and no message-level answer.
// - Call messages carry ID = the account's line id and UserType = its UserType; the other numbers are 0.
// - Silent mode suppresses everything the server would say on its own (login and heartbeat answers, the
//   play); explicit sends (SendEvent, SendGarbage, Flood, ...) still go out.
// - OfferCall on a line that has a call is refused ("busy"); requests from a connection that has not
//   logged in at message level are recorded but not played.
// - The connection that a call command acts on: the one logged in with the given extension, or with an
//   empty extension the most recent login. Sends with an empty target go to every connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/cti/Catalogue.h"
#include "sim/cti/Frame.h"
#include "sim/cti/RequestDecoder.h"

namespace q5::sim {

using SimClock = std::chrono::steady_clock;

struct Account {
    std::string extension;
    std::string password;
    int16_t lineId = 1;
    uint8_t userType = 1;
};

// "The demo's day": after each message-level login an inbound call arrives, is answered, ends, and the
// cycle repeats.
struct ScriptDay {
    bool enabled = false;
    int firstCallAfterMs = 5000;  // after the login
    int answerAfterMs = 3000;     // after the offer
    int endAfterMs = 8000;        // after the answer
    int repeatEveryMs = 30000;    // from one offer to the next
    std::string caller = "13800138000";
};

// How the switch answers the hold requests (hold, retrieve, consult, cancel, complete).
enum class HoldReply {
    Normal,  // played at once
    Silent,  // recorded, neither played nor answered
    Error,   // answered with DMT_ERROROCCUR, not played
    Late,    // played after holdReplyLateMs
};

// What a consulted colleague's telephone does.
enum class Colleague {
    Answers,  // rings, answers after the connect delay
    Rings,    // rings until AnswerCall or the agent cancels
    Busy,     // busy: SVR_MT_CALLBUSY instead of the ring-back
};

struct ServerOptions {
    std::vector<Account> accounts;
    std::vector<std::string> frameRefuseUsers;
    int connectDelayMs = 1000;  // CLT_MT_DIAL to SVR_MT_CALLCONNECTED
    int answerDelayMs = -1;     // SVR_MT_CALLOFFERING to SVR_MT_CALLCONNECTED; < 0: wait for an answer
    bool holdPermitted = true;  // the lines may hold calls
    HoldReply holdReply = HoldReply::Normal;
    int holdReplyLateMs = 0;
    Colleague colleague = Colleague::Answers;
    ScriptDay scriptDay;
};

struct ReceivedFrame {
    int connection = 0;  // 1, 2, ... in accept order, over the server's whole life
    SimClock::time_point at;
    uint8_t type = 0;
    std::vector<uint8_t> payload;
};

struct ReceivedRequest {
    int connection = 0;
    SimClock::time_point at;
    DecodedRequest request;
};

struct ConnectionInfo {
    int id = 0;
    std::string frameUser;  // user name of the last login frame
    bool loggedIn = false;  // message-level login accepted
    std::string extension;
    int16_t lineId = 0;
    uint8_t loginType = 0;  // login type byte of the last login frame
};

// Result of a command: ok, or a reason.
struct SimResult {
    bool ok = true;
    std::string error;
    static SimResult Ok() { return {}; }
    static SimResult Fail(std::string why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

class CtiServer {
  public:
    explicit CtiServer(ServerOptions options = {});
    ~CtiServer();
    CtiServer(const CtiServer&) = delete;
    CtiServer& operator=(const CtiServer&) = delete;

    // Listens on 127.0.0.1:port (0 = ephemeral). After Stop, Start(Port()) listens on the same port again.
    SimResult Start(uint16_t port = 0);
    // Closes every connection and the listener and ends the network thread. Records are kept.
    void Stop();
    uint16_t Port() const;

    // Settings (take effect for what happens next).
    void AddAccount(const Account& account);
    void SetFrameRefuse(const std::string& user, bool refuse);
    void SetConnectDelay(int ms);
    void SetAnswerDelay(int ms);
    void SetScriptDay(const ScriptDay& script);
    // Tells every logged-in line (SVR_MT_LINE_HOLD_PERMISSIBILITY) and refuses later holds when off.
    void SetHoldPermitted(bool permitted);
    void SetHoldReply(HoldReply reply, int lateMs = 0);
    void SetColleague(Colleague colleague);

    // Fault modes.
    void SetSilent(bool silent);
    SimResult SetRefuse(bool refuse);   // stop / start listening; open connections stay
    void CloseAll(bool reset = false);  // reset: RST instead of an orderly close
    SimResult SendGarbage(const std::vector<uint8_t>& bytes, const std::string& to = {});
    // Every frame written from now on goes out in pieces of these sizes (the last size repeats), with
    // gapMs between the pieces so the peer reads them apart. Empty = whole frames. {1} = byte by byte.
    void SetSplit(std::vector<size_t> chunkSizes, int gapMs = 1);
    void SetDelay(int ms);  // every frame written leaves ms later

    // Messages on command.
    SimResult SendEvent(const std::string& nameOrId, const FieldValues& fields, const std::string& to = {});
    SimResult SendData(const std::vector<uint8_t>& payload, const std::string& to = {});  // any FT_DATA
    SimResult SendFrame(uint8_t type, const std::vector<uint8_t>& payload, const std::string& to = {});
    SimResult DisconnectPbx(const std::string& to = {});
    SimResult ReconnectPbx(const std::string& to = {});
    // count messages; each counter field gets 1, 2, ... (numbers cut to their width, texts in decimal).
    SimResult Flood(int count, const std::string& nameOrId = "SVR_MT_CALLOFFERING",
                    const std::vector<std::string>& counterFields = {"mixData", "assPhone"},
                    const FieldValues& base = {}, const std::string& to = {});

    // Telephone play.
    SimResult OfferCall(const std::string& caller, const std::string& called = {},
                        const std::string& to = {});
    SimResult AnswerCall(const std::string& to = {});
    SimResult EndCall(bool farEndHungUp = false, const std::string& to = {});
    SimResult HangUpColleague(const std::string& to = {});

    // Observation (snapshots).
    std::vector<ReceivedFrame> Frames() const;
    std::vector<ReceivedRequest> Requests() const;
    size_t CountFrames(FrameType type) const;
    size_t CountRequests(const std::string& name) const;
    // Bad headers, bad login frames, requests that break their layout, and requests of a logged-in client
    // whose lineID is not the line id of its login.
    std::vector<std::string> ProtocolErrors() const;
    std::vector<ConnectionInfo> Connections() const;
    size_t ConnectionCount() const;
    int AcceptedCount() const;  // connections accepted since construction
    void ClearRecords();

    // Waits until predicate() is true, re-checking after every change of the server's state; false on
    // timeout. The predicate runs without the server's lock, so it may call the observers above.
    bool WaitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) const;
    bool WaitForRequests(const std::string& name, size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForFrames(FrameType type, size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForConnections(size_t count, std::chrono::milliseconds timeout) const;
    // An empty extension waits for any message-level login.
    bool WaitForLogin(const std::string& extension, std::chrono::milliseconds timeout) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace q5::sim
