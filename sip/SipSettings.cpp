/*
 * Turns the settings files into one SipSettings value. ReadSipSettings starts from the defaults,
 * lets a SipKeys reader overwrite the fields whose keys are present and acceptable, then runs a
 * second reader over the agent's audio choice file. Rejected words for transport, encryption,
 * codecs, DTMF mode and country code leave the default in place and add a line to
 * settings.problems, so reading carries on past them. The order of reads matters: the listen
 * default depends on the registrar, and the audio choice must come after q5.ini.
 */
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "base/platform/FileLayout.h"
#include "base/settings/IniFile.h"
#include "base/settings/PbxTypeFile.h"
#include "sip/SipAccount.h"
#include "sip/SipBackend.h"

namespace q5sip {

namespace {

// $XDG_STATE_HOME/q5/baresip, else ~/.local/state/q5/baresip: never the user's own ~/.baresip.
std::string StateFolder() {
    // Only an absolute path counts; an empty or relative value falls through to HOME, as the XDG
    // rules ask. Without HOME the folder ends up under /tmp.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::string(state) + "/q5/baresip";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/state/q5/baresip";
}

std::string Lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // above 127 would give as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        // For a blank item find_first_not_of gives npos and the erase empties it; the next line
        // then computes npos + 1 = 0, which is harmless on an empty string. So "opus, ,PCMA" gives
        // opus and PCMA.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty())
            items.push_back(item);
    }
    return items;
}

// Holds references to both the file and the settings, so both must outlive it. The methods are
// const yet still write the settings through the reference.
class SipKeys {
  public:
    SipKeys(const q5::base::SettingsFile& ini, SipSettings* settings) : ini_(ini), settings_(*settings) {}

    // A text key, kept as the default when missing or empty; true when it was set.
    bool Text(const char* key, std::string* value, const char* section = "sip") const {
        auto found = ini_.Value(section, key);
        if (found && !found->empty())
            *value = *found;
        return found && !found->empty();
    }
    // Seconds clamped to [low, high]; not a number: the default stays.
    void Seconds(const char* key, int low, int high, int* value) const {
        auto found = ini_.Value("sip", key);
        if (!found || found->empty())
            return;
        // stoi throws on text without a leading number and on overflow, and both leave the
        // default. It stops at the first non-digit, so "30s" reads as 30. Out-of-range numbers are
        // clamped rather than refused: RegisterSeconds=0 becomes 1 and 9999 becomes 3600.
        try {
            *value = std::clamp(std::stoi(*found), low, high);
        } catch (const std::exception&) {
        }
    }
    void Transport() const {
        // Read into a local first, so an unsupported word never reaches the settings; still empty
        // afterwards means the key was not set.
        std::string transport;
        Text("Transport", &transport);
        transport = Lower(transport);
        if (transport.empty())
            return;
        if (transport == "udp" || transport == "tcp" || transport == "tls")
            settings_.transport = transport;
        else
            Problem("Transport=" + transport + " (udp, tcp or tls)");
    }
    void MediaEncryption() const {
        std::string key;
        Text("MediaEncryption", &key);
        if (key.empty())
            return;
        // What is stored is the row's baresipName, not the word from the file, so later code can
        // hand it to baresip as it is.
        if (const EncryptionRow* row = FindEncryption(key))
            settings_.mediaEncryption = row->baresipName;
        else
            Problem("MediaEncryption=" + key + " (none, srtp, srtp-mandatory or dtls_srtp)");
    }
    void Codecs() const {
        std::string text;
        Text("Codecs", &text);
        if (text.empty())
            return;
        std::vector<std::string> codecs;
        for (const std::string& key : SplitList(text)) {
            // Unknown names are dropped one at a time and the order of the rest is kept:
            // "PCMA,foo,opus" yields PCMA, opus and one problem line. If none is known, the
            // default list stays.
            if (!FindCodec(key))
                Problem("Codecs: " + key + " (opus, G722, PCMA or PCMU)");
            else
                codecs.push_back(key);
        }
        if (!codecs.empty())
            settings_.codecs = codecs;
    }

    // How keys in a call go out: RFC 4733 events in the media (default) or SIP INFO.
    void DtmfMode() const {
        std::string mode;
        Text("DtmfMode", &mode);
        mode = Lower(mode);
        if (mode.empty() || mode == "rfc4733")
            return;
        if (mode == "info")
            settings_.dtmfByInfo = true;
        else
            Problem("DtmfMode=" + mode + " (rfc4733 or info)");
    }
    // The call centre's country code, 1 to 3 digits: its callers are shown in national form.
    void CountryCode() const {
        std::string code;
        if (!Text("CountryCode", &code))
            return;
        const bool digits =
            std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isdigit(c); });
        // Text has returned true, so code is not empty and code[0] exists. "86" passes; "086",
        // "+86" and "8613" are reported.
        if (digits && code.size() <= 3 && code[0] != '0')
            settings_.homeCountry = code;
        else
            Problem("CountryCode=" + code + " (1 to 3 digits, 86 for China)");
    }

  private:
    void Problem(const std::string& what) const { settings_.problems.push_back("q5.ini [sip] " + what); }

    const q5::base::SettingsFile& ini_;
    SipSettings& settings_;
};

}  // namespace

SipSettings ReadSipSettings() {
    // q5.ini as q5 reads it: the administrator's, then the agent's keys over them.
    const q5::base::SettingsFile ini = q5::base::SettingsFile::Read(q5::base::SettingsLayers("q5.ini"));
    SipSettings settings;
    const SipKeys keys(ini, &settings);
    keys.Text("Registrar", &settings.registrar);
    keys.Text("Domain", &settings.domain);
    keys.Text("AuthUser", &settings.authUser);
    keys.Text("OutboundProxy", &settings.outboundProxy);
    keys.Text("StunServer", &settings.stunServer);
    // listenSet records whether the address was configured. With a registrar but no Listen key,
    // port 0 lets the system pick a free port on all IPv4 interfaces. The registrar must already
    // have been read here.
    settings.listenSet = keys.Text("Listen", &settings.sipListen);
    if (!settings.listenSet && !settings.registrar.empty())
        settings.sipListen = "0.0.0.0:0";
    keys.Text("AudioDevice", &settings.audioDevice);
    keys.Text("RingDevice", &settings.ringDevice);
    keys.Text("AudioPlayer", &settings.audioPlayer);
    keys.Text("AudioSource", &settings.audioSource);
    keys.Text("NetInterface", &settings.netInterface);
    keys.Text("CaFile", &settings.caFile, "q5");
    keys.Transport();
    keys.MediaEncryption();
    keys.Codecs();
    keys.DtmfMode();
    keys.CountryCode();
    keys.Seconds("AutoAnswerSeconds", 0, 3600, &settings.autoAnswerSeconds);
    keys.Seconds("RegisterSeconds", 1, 3600, &settings.registerSeconds);
    keys.Seconds("NoAnswerSeconds", 1, 600, &settings.noAnswerSeconds);
    keys.Seconds("KeepAliveSeconds", 0, 600, &settings.keepAliveSeconds);
    // The agent's own device choice goes over the administrator's.
    const q5::base::SettingsFile choice =
        q5::base::SettingsFile::Read(q5::base::SettingsLayers(hostedapi::kSipAudioChoiceFile));
    // Writes into the same settings: a device missing from the choice file keeps the q5.ini value,
    // because Text leaves its target alone then.
    const SipKeys chosen(choice, &settings);
    chosen.Text("AudioDevice", &settings.audioDevice);
    chosen.Text("RingDevice", &settings.ringDevice);
    settings.stateFolder = StateFolder();
    settings.codePage =
        q5::base::ReadSystemSettings(q5::base::SettingsLayers(q5::base::kPbxTypeFileName)).codepage;
    return settings;
}

}  // namespace q5sip
