#include "client/platform/AudioDevices.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdlib>

namespace q5 {

namespace {

QString Hint(const void* hint, const char* id) {
    char* value = snd_device_name_get_hint(hint, id);
    const QString text = value ? QString::fromUtf8(value) : QString();
    std::free(value);
    return text;
}

}  // namespace

std::vector<AudioDevice> AlsaDevices() {
    std::vector<AudioDevice> devices{{QStringLiteral("default"), QStringLiteral("系统默认设备"), true, true}};
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) != 0)
        return devices;
    for (void** hint = hints; *hint; ++hint) {
        const QString name = Hint(*hint, "NAME");
        if (name.isEmpty() || name == QLatin1String("null"))
            continue;
        const QString direction = Hint(*hint, "IOID");  // empty: both ways
        AudioDevice device{name, Hint(*hint, "DESC").simplified(), direction != QLatin1String("Input"),
                           direction != QLatin1String("Output")};
        auto same = std::find_if(devices.begin(), devices.end(),
                                 [&](const AudioDevice& d) { return d.name == name; });
        if (same == devices.end())
            devices.push_back(device);
    }
    snd_device_name_free_hint(hints);
    return devices;
}

}  // namespace q5
