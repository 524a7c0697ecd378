/*
 * Keeps the pointer to the loaded main window and the factory that makes one, which runs only
 * while no window is registered.
 */
#include "client/session/MainWindowLink.h"

#include <QtGlobal>
#include <utility>

namespace q5 {

namespace {
MainWindowLink* g_loaded = nullptr;

std::function<MainWindowLink*()>& Factory() {
    static std::function<MainWindowLink*()> make;
    return make;
}
}  // namespace

MainWindowLink* LoadedMainWindow() {
    return g_loaded;
}

MainWindowLink& LoadMainWindow() {
    if (!g_loaded) {
        if (!Factory())
            qFatal("q5: no main window factory installed");
        Factory()();  // the new window reports itself through SetLoadedMainWindow
    }
    // The factory's return value is not used: the window must have registered itself by now, or
    // this pointer is null.
    return *g_loaded;
}

void SetMainWindowFactory(std::function<MainWindowLink*()> make) {
    Factory() = std::move(make);
}

void SetLoadedMainWindow(MainWindowLink* window) {
    g_loaded = window;
}

}  // namespace q5
