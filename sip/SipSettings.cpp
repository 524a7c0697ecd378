#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "component/IniFile.h"
#include "link/platform/ProgramFolder.h"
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
    const com::ProfileFile ini = com::ProfileFile::Read(q5::link::ProgramFolder() + "q5.ini");
    SipSettings settings;
    auto read = [&ini](const char* key, std::string* value) {
        if (auto found = ini.Value("sip", key); found && !found->empty())
            *value = *found;
    };
    read("Registrar", &settings.registrar);
    read("Domain", &settings.domain);
    read("Listen", &settings.sipListen);
    read("AudioPlayer", &settings.audioPlayer);
    read("AudioSource", &settings.audioSource);
    if (auto seconds = ini.Value("sip", "AutoAnswerSeconds"); seconds && !seconds->empty()) {
        try {
            settings.autoAnswerSeconds = std::clamp(std::stoi(*seconds), 0, 3600);
        } catch (const std::exception&) {
            settings.autoAnswerSeconds = 0;  // not a number: off
        }
    }
    settings.stateFolder = StateFolder();
    return settings;
}

}  // namespace q5sip
