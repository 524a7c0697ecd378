/*
 * Holds the one set of service pointers that the program works through. The first call of
 * services() fills it with the desktop objects, and SetServices later rewrites its fields in
 * place, so references already handed out see the change.
 */
#include "client/platform/Services.h"

#include "client/platform/Clock.h"
#include "client/platform/MessageBoxes.h"
#include "client/platform/NetworkAdapters.h"
#include "client/platform/Shell.h"
#include "client/platform/Sound.h"

namespace q5 {

namespace {
Services DesktopServices() {
    // Function-local statics are built once and last until exit, so repeated calls return pointers
    // to the same objects.
    static QtMessageBoxes boxes;
    static QtShell shell;
    static SystemClock clock;
    static DesktopSound sound;
    static SystemNetworkAdapters adapters;
    return Services{&boxes, &shell, &clock, &sound, &adapters};
}
}  // namespace

Services& services() {
    static Services current = DesktopServices();
    return current;
}

// A null field selects the desktop service, not the one installed before: SetServices({}) restores
// all five. Only pointers are stored, so the caller's objects must outlive their use.
void SetServices(const Services& s) {
    Services fallback = DesktopServices();
    Services& cur = services();
    cur.boxes = s.boxes ? s.boxes : fallback.boxes;
    cur.shell = s.shell ? s.shell : fallback.shell;
    cur.clock = s.clock ? s.clock : fallback.clock;
    cur.sound = s.sound ? s.sound : fallback.sound;
    cur.adapters = s.adapters ? s.adapters : fallback.adapters;
}

}  // namespace q5
