// The SIP back-end control: what the bridge calls, turned into baresip commands, and baresip's
// call and registration events, turned into the events the bridge re-raises. Host thread only;
// the agent's events arrive on its supervisor thread and are posted to the host loop.
#pragma once

#include <QJsonObject>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contract/HostedControl.h"
#include "sip/Baresip.h"
#include "sip/RegistrarProbe.h"
#include "sip/SipAccount.h"
#include "sip/SipBackend.h"

namespace q5sip {

class SipControl final : public hostedapi::HostedControl<> {
  public:
    explicit SipControl(com::ModuleCounter* module);

    com::HRESULT Invoke(com::DISPID id, std::uint16_t flags, std::span<const com::Variant> args,
                        com::Variant* result) override;

    // The handlers of the two tables in SipControl.cpp.
    void Login(const com::Invocation& call);
    void Logout(const com::Invocation& call);
    void Dial(const com::Invocation& call);
    void OffHook(const com::Invocation& call);
    void OnHook(const com::Invocation& call);
    void Hold(const com::Invocation& call);
    void SetNoDisturb(const com::Invocation& call);
    void VersionInfo(const com::Invocation& call);

    void OnRegistered(const QJsonObject& event);
    void OnRegisterFailed(const QJsonObject& event);
    void OnIncoming(const QJsonObject& event);
    void OnRinging(const QJsonObject& event);
    void OnEstablished(const QJsonObject& event);
    void OnClosed(const QJsonObject& event);
    void OnTransferFailed(const QJsonObject& event);
    // The auto-answer wait of call `id` has passed.
    void AutoAnswer(const std::string& id);
    // The no-answer wait of our call `serial` has passed.
    void GiveUpUnanswered(std::uint64_t serial);
    // The wait for the outcome of call `serial`'s transfer, hung up at the desktop, has passed.
    void GiveUpTransfer(std::uint64_t serial);
    // The wait after a registrar that did not answer has passed.
    void RetryRegister();
    // The registrar stopped answering the probe while the agent was registered.
    void OnRegistrarLost();
    // The answer of call `serial` has not come through in time.
    void AnswerFailed(std::uint64_t serial);
    // The agent may have chosen other sound devices: baresip takes them from the next call.
    void ApplyAudioChoice();

  protected:
    // The agent runs while the window exists. The dialog resource's initial state is not needed.
    void WindowCreated() override;
    void WindowDestroyed() override;

  private:
    ~SipControl() override;

    struct Call {
        std::string id;  // baresip's call id
        std::string number;
        std::string name;
        bool inbound = false;
        bool held = false;
        bool established = false;
        bool endedByAgent = false;    // on-hook from the desktop, not a failure
        std::string transferTo;       // a REFER went there; its outcome is not known yet
        bool transferHungUp = false;  // the desktop hung up after the REFER: it already had idle
        bool recall = false;          // calling the customer back after a failed transfer
        std::uint64_t serial = 0;     // tells a timer of an earlier call from this one
    };

    com::HRESULT Handle(const com::Invocation& call);
    void Raise(com::DISPID event, std::vector<com::Variant> args);
    // The ten arguments of a line-state event of line 1 with the call's party.
    std::vector<com::Variant> LineState(const Call& call) const;
    void StartAgent();
    void OnAgentReady(std::uint64_t agent);
    void OnAgentLost(const std::string& why);
    void OnAgentStartFailed(const std::string& why, bool retrying);
    // lineError for each call the last agent had when it died: the agent hears "call lost".
    void SayLostCalls();
    void OnAgentEvent(const QJsonObject& event);
    void OnAgentResponse(const QJsonObject& response);
    bool SendAccount();
    void Post(std::function<void(SipControl*)> task);
    // Posts `task` after `wait` unless the returned thread is stopped (reset) first.
    std::jthread After(std::chrono::seconds wait, std::function<void(SipControl*)> task);
    // Posts `task` every `wait` until the returned thread is stopped.
    std::jthread Every(std::chrono::seconds wait, std::function<void(SipControl*)> task);
    void Transfer(const std::string& target);
    void DialOut(const std::string& phone, const std::string& name, bool recall);
    std::string DialDomain() const;
    std::string PhoneUri(const std::string& phone) const;
    std::string AccountAor() const;
    bool IsOurAccount(const QJsonObject& event) const;
    // The registrar stops answering or refuses: the link is down until a registration lands again.
    void LinkDown(std::int32_t number, const std::string& description);
    void StartProbe();
    // What the TLS trust noted since it was last asked, or empty; where it notes it.
    std::string TakeCertificateRefusal();
    std::string RefusalsPath() const;
    BaresipConfig AgentConfig() const;
    void EndAgent();

    // Where the supervisor thread posts to; cleared (host thread) before the agent is ended.
    struct Mailbox {
        std::mutex mutex;
        com::IHostLoop* loop = nullptr;
        SipControl* control = nullptr;
    };

    std::shared_ptr<Mailbox> mailbox_;
    SipSettings settings_;
    std::unique_ptr<Baresip> agent_;
    std::string userName_;
    std::string password_;
    bool loginWanted_ = false;        // between login and logout
    std::uint64_t accountAgent_ = 0;  // the agent the account was last sent to
    bool registered_ = false;
    bool noDisturb_ = false;
    std::optional<Call> call_;
    std::vector<Call> lostCalls_;  // with an agent that died, not yet told
    bool agentGaveUp_ = false;     // its starts failed; a new login tries again
    std::string startFailure_;     // why the last start failed, until one succeeds
    std::uint64_t callSerial_ = 0;
    // The desktop transfers by dialling and then hanging up: the on-hook after a REFER is part of it.
    bool transferOnHookDue_ = false;
    int registerFailures_ = 0;  // in a row, since the last registration
    // Both stopped when what they wait for is over or the control goes.
    std::jthread callTimer_;                 // auto-answer of a ringing call, no-answer of ours
    std::jthread registerRetry_;             // after a registrar that did not answer
    std::jthread answerCheck_;               // from an answer until baresip says the call is up
    std::jthread audioWatch_;                // while the agent runs
    std::unique_ptr<RegistrarProbe> probe_;  // while registered
};

// sip:13800001111@host -> "13800001111"; the whole text when it has no user part.
std::string NumberOfUri(const std::string& uri);
// The last line of baresip's log about an audio device it could not use, or empty.
std::string AudioTroubleIn(const std::string& log);

}  // namespace q5sip
