// The agent's baresip account: the line `uanew` makes it from, the address it registers, and the
// baresip modules its settings need. Pure functions of the settings, the extension and the password.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sip/SipBackend.h"

namespace q5sip {

// q5.ini [sip] Codecs names, as baresip offers them, and the module that brings each.
struct CodecRow {
    const char* key;  // as q5.ini writes it, compared without case
    const char* baresipName;
    const char* module;
};
// baresip takes a bare name for name/8000/1: the rate and channels are part of the name.
inline constexpr CodecRow kCodecRows[] = {
    {"opus", "opus/48000/2", "opus.so"},
    {"g722", "G722/16000/1", "g722.so"},
    {"pcma", "PCMA/8000/1", "g711.so"},
    {"pcmu", "PCMU/8000/1", "g711.so"},
};

// q5.ini [sip] MediaEncryption, as baresip names it, and its module.
struct EncryptionRow {
    const char* key;
    const char* baresipName;  // empty: plain RTP
    const char* module;       // nullptr: none needed
};
inline constexpr EncryptionRow kEncryptionRows[] = {
    {"none", "", nullptr},
    {"srtp", "srtp", "srtp.so"},
    {"srtp-mandatory", "srtp-mand", "srtp.so"},
    {"dtls_srtp", "dtls_srtp", "dtls_srtp.so"},
};

const CodecRow* FindCodec(std::string_view key);
const EncryptionRow* FindEncryption(std::string_view key);

// sip:user@registrar (or @listen without a registrar): how baresip names the account in its events.
std::string AccountAor(const SipSettings& settings, const std::string& user);
// What `uanew` is given: the address, the registration, the digest credentials, the proxy, STUN,
// media encryption and codecs. The password stays out of every other text.
std::string AccountLine(const SipSettings& settings, const std::string& user, const std::string& password);
// The modules baresip loads for these settings beyond the audio devices and the control.
std::vector<std::string> AccountModules(const SipSettings& settings);

// What may go into a SIP address unquoted: no separators, no quotes.
bool IsSafeSipToken(const std::string& text);
// What may be a parameter's value in the account line: no ';' (the next parameter), no space or
// control character (the end of the value), no quote or angle bracket (baresip finds the address
// by them anywhere in the line). Anything else, letters of any script included, goes.
bool IsSafeParamValue(const std::string& text);

}  // namespace q5sip
