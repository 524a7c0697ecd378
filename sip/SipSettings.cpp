#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "base/platform/FileLayout.h"
#include "base/settings/IniFile.h"
#include "base/settings/PbxTypeFile.h"
#include "sip/SipBackend.h"

namespace q5sip {

namespace {

// $XDG_STATE_HOME/q5/baresip, else ~/.local/state/q5/baresip: never the user's own ~/.baresip.
std::string StateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::string(state) + "/q5/baresip";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/state/q5/baresip";
}

}  // namespace

SipSettings ReadSipSettings() {
    // q5.ini as q5 reads it: the administrator's, then the agent's keys over them.
    const q5::base::SettingsFile ini = q5::base::SettingsFile::Read(q5::base::SettingsLayers("q5.ini"));
    SipSettings settings;
    auto read = [&ini](const char* key, std::string* value) {
        auto found = ini.Value("sip", key);
        if (found && !found->empty())
            *value = *found;
        return found && !found->empty();
    };
    read("Registrar", &settings.registrar);
    read("Domain", &settings.domain);
    settings.listenSet = read("Listen", &settings.sipListen);
    if (!settings.listenSet && !settings.registrar.empty())
        settings.sipListen = "0.0.0.0:0";
    read("AudioPlayer", &settings.audioPlayer);
    read("AudioSource", &settings.audioSource);
    read("NetInterface", &settings.netInterface);
    if (auto transport = ini.Value("sip", "Transport"); transport && *transport == "tcp")
        settings.transport = "tcp";  // anything else: the usual UDP
    // Not a number: `fallback`.
    auto seconds = [&ini](const char* key, int low, int high, int fallback) {
        auto found = ini.Value("sip", key);
        if (!found || found->empty())
            return fallback;
        try {
            return std::clamp(std::stoi(*found), low, high);
        } catch (const std::exception&) {
            return fallback;
        }
    };
    settings.autoAnswerSeconds = seconds("AutoAnswerSeconds", 0, 3600, 0);
    settings.registerSeconds = seconds("RegisterSeconds", 1, 3600, settings.registerSeconds);
    settings.noAnswerSeconds = seconds("NoAnswerSeconds", 1, 600, settings.noAnswerSeconds);
    settings.stateFolder = StateFolder();
    settings.codePage =
        q5::base::ReadSystemSettings(q5::base::SettingsLayers(q5::base::kPbxTypeFileName)).codepage;
    return settings;
}

}  // namespace q5sip
