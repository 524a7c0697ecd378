#pragma once
// The platform services the forms use. Main installs the desktop ones; tests install their own.

namespace q5 {

class IMessageBoxes;
class IShell;
class IClock;
class ISound;
class INetworkAdapters;

struct Services {
    IMessageBoxes* boxes = nullptr;
    IShell* shell = nullptr;
    IClock* clock = nullptr;
    ISound* sound = nullptr;
    INetworkAdapters* adapters = nullptr;
};

// Current services; every field is set (desktop implementations until SetServices replaces them).
Services& services();
void SetServices(const Services& s);

}  // namespace q5
