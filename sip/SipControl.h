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
#include "sip/SipCall.h"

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
    void PlayKey(const com::Invocation& call);
    void SetNoDisturb(const com::Invocation& call);
    void VersionInfo(const com::Invocation& call);

    void OnRegistered(const QJsonObject& event);
    void OnRegisterFailed(const QJsonObject& event);
    void OnIncoming(const QJsonObject& event);
    void OnFarRinging(const QJsonObject& event);
    void OnEstablished(const QJsonObject& event);
    void OnRemoteSdp(const QJsonObject& event);
    void OnClosed(const QJsonObject& event);
    void OnTransferFailed(const QJsonObject& event);
    // The wait `serial` of the desktop's call has passed.
    void WaitOver(std::uint64_t serial);
    // The wait after a registrar that did not answer has passed.
    void RetryRegister();
    // The registrar stopped answering the probe while the agent was registered.
    void OnRegistrarLost();
    // The answer of call `id` has not come through in time.
    void AnswerFailed(const std::string& id);
    // The agent may have chosen other sound devices: baresip takes them from the next call.
    void ApplyAudioChoice();

  protected:
    // The agent runs while the window exists. The dialog resource's initial state is not needed.
    void WindowCreated() override;
    void WindowDestroyed() override;

  private:
    ~SipControl() override;

    com::HRESULT Handle(const com::Invocation& call);
    void Raise(com::DISPID event, std::vector<com::Variant> args);
    void StartAgent();
    void OnAgentReady(std::uint64_t agent);
    void OnAgentLost(const std::string& why);
    void OnAgentStartFailed(const std::string& why, bool retrying);
    // lineError for each call the last agent had when it died: the agent hears "call lost".
    void SayLostCalls();
    void OnAgentEvent(const QJsonObject& event);
    void OnAgentResponse(const QJsonObject& response);
    void OnAccountMade(bool ok);
    bool SendAccount();
    void Post(std::function<void(SipControl*)> task);
    // Posts `task` after `wait` unless the returned thread is stopped (reset) first.
    std::jthread After(std::chrono::seconds wait, std::function<void(SipControl*)> task);
    // Posts `task` every `wait` until the returned thread is stopped.
    std::jthread Every(std::chrono::seconds wait, std::function<void(SipControl*)> task);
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

    // The calls, one record per baresip call id. At most one is the desktop's; the others are being
    // turned away.
    SipCall* DeskCall();
    SipCall* CallOf(const QJsonObject& event);
    // Begins a call's record and carries out its first step.
    void Begin(SipCall call);
    // `input` to `call`, and its step carried out; the record goes when the call is over.
    void Feed(SipCall& call, CallInput input, int status = 0, const std::string& target = {});
    void Carry(const SipCall& call, const CallStep& step, const std::string& key);
    void Send(const SipCall& call, CallCommand command, const std::string& key);
    void Report(const SipCall& call, DeskReport report);
    void StartWait(CallWait wait);
    void Forget(const SipCall& call);
    // baresip named our new call.
    void Named(const std::string& id);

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
    std::string callModule_;  // q5call.so, which the agent loads; empty: not found
    std::vector<SipCall> calls_;
    // Commands for our new call before baresip has named it, sent once it has.
    std::vector<std::pair<CallCommand, std::string>> awaitingName_;
    std::vector<SipCall> lostCalls_;  // with an agent that died, not yet told
    bool agentGaveUp_ = false;        // its starts failed; a new login tries again
    std::string startFailure_;        // why the last start failed, until one succeeds
    // The desktop transfers by dialling and then hanging up a moment later: that on-hook is part of
    // the transfer, never the end of the caller's call.
    std::optional<std::chrono::steady_clock::time_point> transferOnHookDue_;
    int registerFailures_ = 0;      // in a row, since the last registration
    std::uint64_t waitSerial_ = 0;  // tells a wait of an earlier call or state from the current one
    // Stopped when what they wait for is over or the control goes.
    std::jthread callWait_;       // the desktop's call: auto-answer, no answer of ours or of a transfer
    std::jthread registerRetry_;  // after a registrar that did not answer
    std::jthread answerCheck_;    // from an answer until baresip says the call is up
    std::jthread audioWatch_;     // while the agent runs
    std::unique_ptr<RegistrarProbe> probe_;  // while registered
};

// sip:13800001111@host -> "13800001111"; the whole text when it has no user part.
std::string NumberOfUri(const std::string& uri);
// The last line of baresip's log about an audio device it could not use, or empty.
std::string AudioTroubleIn(const std::string& log);

}  // namespace q5sip
