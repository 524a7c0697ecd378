/*
 * Turns the agent's SIP settings into the text and module names baresip takes, keeping no state
 * between calls. The account line starts with the address AccountAor gives and gains a parameter
 * for each optional setting that is filled in. AccountLine and AccountModules both look codecs up
 * with FindCodec, so a key missing from the table is neither offered nor brings a module.
 */
#include "sip/SipAccount.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

namespace q5sip {

namespace {

template <class Row, size_t N>
const Row* FindRow(const Row (&rows)[N], std::string_view key) {
    // Equal length is required first, so "pcm" does not match "pcma", and strncasecmp stays within
    // a view that need not end in NUL.
    auto row = std::find_if(std::begin(rows), std::end(rows), [key](const Row& r) {
        return key.size() == std::strlen(r.key) && ::strncasecmp(key.data(), r.key, key.size()) == 0;
    });
    return row == std::end(rows) ? nullptr : row;
}

std::string TransportParam(const SipSettings& settings) {
    return settings.transport == "udp" ? "" : ";transport=" + settings.transport;
}

}  // namespace

const CodecRow* FindCodec(std::string_view key) {
    return FindRow(kCodecRows, key);
}

const EncryptionRow* FindEncryption(std::string_view key) {
    return FindRow(kEncryptionRows, key);
}

std::string AccountAor(const SipSettings& settings, const std::string& user) {
    return "sip:" + user + "@" + (settings.registrar.empty() ? settings.sipListen : settings.registrar);
}

std::string AccountLine(const SipSettings& settings, const std::string& user, const std::string& password) {
    const bool registers = !settings.registrar.empty();
    // The transport goes inside the angle brackets, as part of the address:
    // <sip:101@pbx;transport=tls>;regint=600. Without a registrar the listen address stands in and
    // regint=0 asks for no registration.
    std::string line = "<" + AccountAor(settings, user) + (registers ? TransportParam(settings) : "") +
                       ">;regint=" + std::to_string(registers ? settings.registerSeconds : 0);
    if (registers && !password.empty())
        line += ";auth_pass=" + password;
    if (registers && !settings.authUser.empty())
        line += ";auth_user=" + settings.authUser;
    // The quotes keep the proxy's own ;transport= from being read as the account's next parameter.
    if (registers && !settings.outboundProxy.empty())
        line += ";outbound=\"sip:" + settings.outboundProxy + TransportParam(settings) + "\"";
    if (!settings.stunServer.empty())
        line += ";medianat=stun;stunserver=\"stun:" + settings.stunServer + "\"";
    if (!settings.mediaEncryption.empty())
        line += ";mediaenc=" + settings.mediaEncryption;
    std::string codecs;
    for (const std::string& key : settings.codecs)
        if (const CodecRow* codec = FindCodec(key))
            codecs += (codecs.empty() ? "" : ",") + std::string(codec->baresipName);
    // With no known codec the parameter is left out altogether rather than written empty.
    if (!codecs.empty())
        line += ";audio_codecs=" + codecs;
    return line;
}

std::vector<std::string> AccountModules(const SipSettings& settings) {
    std::vector<std::string> modules;
    // PCMA and PCMU share g711.so, which is listed once; a null module adds nothing.
    auto add = [&modules](const char* module) {
        if (module && std::find(modules.begin(), modules.end(), module) == modules.end())
            modules.emplace_back(module);
    };
    for (const std::string& key : settings.codecs)
        if (const CodecRow* codec = FindCodec(key))
            add(codec->module);
    // The setting already holds baresip's name, not the q5.ini key, so FindEncryption would not do
    // here: "srtp-mand" is no key.
    for (const EncryptionRow& row : kEncryptionRows)
        if (row.baresipName == settings.mediaEncryption)
            add(row.module);
    if (!settings.stunServer.empty())
        add("stun.so");
    return modules;
}

bool IsSafeSipToken(const std::string& text) {
    // The c > 0x20 test also keeps NUL from strchr, which would find it as the end of its list.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return c > 0x20 && c < 0x7F && !std::strchr(";,<>\"'\\@: ", c);
    });
}

bool IsSafeParamValue(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return c > 0x20 && c != 0x7F && !std::strchr(";\"<>", c);
    });
}

}  // namespace q5sip
