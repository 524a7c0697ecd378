// The SIP back-end's identities and settings.
#pragma once

#include <string>
#include <vector>

#include "component/Guid.h"
#include "contract/BackendIds.h"

namespace q5sip {

inline constexpr com::CLSID kClsid = hostedapi::kSipBackendClsid;
inline constexpr com::GUID kLibId = com::MakeGuid("{1B7E4D92-3C5A-4F06-8E21-A9D4C7B3E510}");
inline constexpr com::IID kDispatchIid = com::MakeGuid("{9D3A6E14-27B8-4C5F-A0E1-5B8C2F7D4A63}");
inline constexpr com::IID kEventsIid = com::MakeGuid("{C4E81F37-5A2D-4B96-8F0C-3E7A1D9B6C25}");
inline constexpr const char* kProgId = hostedapi::kSipBackendProgId;

// q5.ini [sip] (and [q5] CaFile, the trust q5's web client has too), read from the settings layers
// as q5 reads the rest of the file.
struct SipSettings {
    std::string registrar;          // host[:port]; empty: no registration, calls go straight to `domain`
    std::string domain;             // where dialled numbers go; the registrar when empty
    std::string transport = "udp";  // to the registrar: "udp", "tcp" or "tls"
    std::string authUser;           // the digest user name; empty: the extension
    std::string outboundProxy;      // host[:port] every request goes through; empty: none
    std::string stunServer;         // host[:port] for the media's public address; empty: none
    std::string mediaEncryption;    // baresip's name: "" (none), "srtp", "srtp-mand" or "dtls_srtp"
    std::vector<std::string> codecs{"opus", "G722", "PCMA", "PCMU"};  // offered in this order
    // Where the agent's phone listens. Unset, it takes free ports when it registers (two agents
    // on one computer must not share one), else the usual 5060 that callers dial.
    std::string sipListen = "0.0.0.0:5060";
    bool listenSet = false;
    std::string audioDevice = "default";  // an ALSA name: the headset
    std::string ringDevice;               // an ALSA name for the ring; empty: the headset
    std::string audioPlayer;              // baresip's "module,device"; empty: alsa with audioDevice
    std::string audioSource;
    std::string netInterface;   // where media goes out; empty: the default route's
    std::string caFile;         // extra CAs beside the system's, for Transport=tls
    int autoAnswerSeconds = 0;  // a ringing call is answered after this long; 0: never
    int registerSeconds = 600;  // registration lifetime asked for; refreshed before it ends
    int noAnswerSeconds = 60;   // an outbound call or a transfer nobody answers is given up after this long
    bool dtmfByInfo = false;    // keys as SIP INFO; else RFC 4733 telephone events in the media
    std::string homeCountry = "86";  // callers of this country code are shown in national form
    int keepAliveSeconds = 10;       // OPTIONS to the registrar this often; 0: none
    std::string stateFolder;         // the agent's own baresip folder
    std::string codePage = "GBK";    // pbxtype.ini's: what a caller's name that is no UTF-8 is in
    // Values that cannot be used as given, each naming its key: the login is refused with them
    // rather than going on with something the administrator did not ask for.
    std::vector<std::string> problems;

    std::string Player() const { return audioPlayer.empty() ? "alsa," + audioDevice : audioPlayer; }
    std::string Source() const { return audioSource.empty() ? "alsa," + audioDevice : audioSource; }
    std::string Alert() const { return ringDevice.empty() ? Player() : "alsa," + ringDevice; }
};

SipSettings ReadSipSettings();

}  // namespace q5sip
