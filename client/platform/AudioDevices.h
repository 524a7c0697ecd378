#pragma once
// The sound devices the agent's telephone can use, as ALSA names them ("default" goes through
// PipeWire or PulseAudio where the desktop runs one).

#include <QString>
#include <vector>

namespace q5 {

struct AudioDevice {
    QString name;         // what q5.ini [sip] AudioDevice takes: "default", "plughw:CARD=USB,DEV=0" ...
    QString description;  // ALSA's words for it, one line
    bool playback = true;
    bool capture = true;
};

// "default" first, then every PCM ALSA lists, except the null device.
std::vector<AudioDevice> AlsaDevices();

}  // namespace q5
