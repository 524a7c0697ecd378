/*
 * Takes a control from creation to release through one shared pointer: Create fills it, Embed and
 * Listen query it for what they need, and Close empties it. Create therefore comes first.
 */
#include "sim/host/EmbeddedControl.h"

#include "component/Activation.h"
#include "component/PropertyBag.h"

namespace q5::sim {

com::HRESULT EmbeddedControl::Create(const com::CLSID& clsid) {
    com::HRESULT hr = com::CoCreateInstance(clsid, &control_);
    if (com::FAILED(hr))
        return hr;
    com::ComPtr<com::IPersistPropertyBag> persist;
    hr = control_.As(&persist);
    if (com::FAILED(hr))
        return hr;
    // A failure here or above leaves the pointer set; Close releases it.
    return persist->InitNew();
}

com::HRESULT EmbeddedControl::Embed(com::IOleClientSite* site) {
    com::ComPtr<com::IOleObject> ole;
    com::HRESULT hr = control_.As(&ole);
    if (com::FAILED(hr))
        return hr;
    hr = ole->SetClientSite(site);
    if (com::FAILED(hr))
        return hr;
    return ole->CreateControlWindow();
}

com::HRESULT EmbeddedControl::Listen(const com::InterfaceInfo* events, const com::IID& iid,
                                     com::EventHandler handler) {
    sink_ = com::MakeEventSink(events, std::move(handler));
    return connection_.Connect(control_.Get(), iid, sink_.Get());
}

void EmbeddedControl::Close() {
    // Disconnected first, so events raised while closing no longer reach the handler.
    connection_.Disconnect();
    // Skips a control never created or already closed, as when the destructor follows an explicit
    // Close.
    if (control_) {
        com::ComPtr<com::IOleObject> ole;
        if (com::SUCCEEDED(control_.As(&ole)))
            ole->Close();
    }
    control_.Reset();
}

}  // namespace q5::sim
