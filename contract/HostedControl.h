// The embedding every hosted back-end control shares: the COM interfaces the bridge's hosting
// dialog uses to create, site, activate and close it, its events' connection point, its class
// information and the login properties the bridge puts. A back-end derives from it, implements
// Invoke, and hears of its window through WindowCreated and WindowDestroyed. Host thread only.
#pragma once

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "component/ClassInfo.h"
#include "component/ConnectionPoint.h"
#include "component/ControlSite.h"
#include "component/Dispatch.h"
#include "component/PropertyBag.h"

namespace hostedapi {

// What tells one back-end module's control from another's.
struct HostedIdentity {
    com::CLSID clsid;
    com::IID dispatchIid;
    com::IID eventsIid;
    const com::InterfaceInfo& (*dispatch)();
    const com::TypeLibraryInfo& (*typeLibrary)();
};

// `Extra`: further interfaces of the back-end's own.
template <class... Extra>
class HostedControl
    : public com::Object<com::IDispatch, com::IConnectionPointContainer, com::IProvideClassInfo,
                         com::IOleObject, com::IPersistPropertyBag, Extra...> {
    using Base = com::Object<com::IDispatch, com::IConnectionPointContainer, com::IProvideClassInfo,
                             com::IOleObject, com::IPersistPropertyBag, Extra...>;

  public:
    HostedControl(com::ModuleCounter* module, const HostedIdentity& identity)
        : Base(module), identity_(identity), events_(com::ConnectionPoint::Create(identity.eventsIid)) {}

    // IDispatch; Invoke is the back-end's.
    const com::InterfaceInfo* GetTypeInfo() override { return &identity_.dispatch(); }
    com::HRESULT GetIDsOfNames(std::string_view name, com::DISPID* id) override {
        return com::LookupDispId(identity_.dispatch(), name, id);
    }

    // IConnectionPointContainer
    com::HRESULT FindConnectionPoint(const com::IID& iid, com::IConnectionPoint** point) override {
        return com::ConnectionPoint::Find({events_.Get()}, iid, point);
    }

    // IProvideClassInfo
    const com::TypeLibraryInfo* GetTypeLibrary() override { return &identity_.typeLibrary(); }
    com::CLSID GetClassId() override { return identity_.clsid; }

    // IOleObject: the window is the back-end's active time.
    com::HRESULT SetClientSite(com::IOleClientSite* site) override {
        site_ = com::ComPtr<com::IOleClientSite>(site);
        return com::S_OK;
    }
    com::HRESULT GetClientSite(com::IOleClientSite** site) override {
        if (!site)
            return com::E_POINTER;
        return site_.CopyTo(site);
    }
    com::HRESULT CreateControlWindow() override {
        if (!site_)
            return com::E_UNEXPECTED;
        WindowCreated();
        return com::S_OK;
    }
    com::HRESULT DestroyControlWindow() override {
        WindowDestroyed();
        return com::S_OK;
    }
    com::HRESULT Close() override {
        WindowDestroyed();
        site_.Reset();
        return com::S_OK;
    }
    com::HRESULT DoVerb(std::int32_t /*verb*/) override { return com::E_NOTIMPL; }

    // IPersistPropertyBag: no state of its own unless the back-end keeps some.
    com::HRESULT GetClassID(com::CLSID* clsid) override {
        if (!clsid)
            return com::E_POINTER;
        *clsid = identity_.clsid;
        return com::S_OK;
    }
    com::HRESULT InitNew() override { return com::S_OK; }
    com::HRESULT Load(com::IPropertyBag* bag) override { return bag ? com::S_OK : com::E_POINTER; }
    com::HRESULT Save(com::IPropertyBag* bag, bool /*clearDirty*/, bool /*saveAllProperties*/) override {
        return bag ? com::S_OK : com::E_POINTER;
    }

  protected:
    ~HostedControl() override {
        if (events_)
            events_->UnadviseAll();
    }

    com::HRESULT QueryInterfaceExtra(const com::IID& iid, void** object) override {
        if (iid != identity_.dispatchIid)
            return com::E_NOINTERFACE;
        *object = static_cast<com::IDispatch*>(this);
        this->AddRef();
        return com::S_OK;
    }

    virtual void WindowCreated() {}
    virtual void WindowDestroyed() {}

    // A property put is kept as given and read back; one never put reads as an empty value of
    // its type.
    void StoreProperty(const com::Invocation& call) {
        const com::DISPID id = call.member.id;
        auto slot = std::find_if(properties_.begin(), properties_.end(),
                                 [id](const auto& p) { return p.first == id; });
        if (call.IsPut()) {
            if (slot == properties_.end())
                properties_.emplace_back(id, call.args[0]);
            else
                slot->second = call.args[0];
        } else if (slot != properties_.end()) {
            *call.result = slot->second;
        } else {
            com::VariantChangeType(call.result, com::Variant(), call.member.type);
        }
    }

    // Raises `event` to the sinks.
    void Fire(com::DISPID event, std::span<const com::Variant> args) {
        com::ComPtr<HostedControl> keepAlive(this);  // a sink may let go of us while it goes round
        events_->Fire(event, args);
    }

    com::IOleClientSite* Site() const { return site_.Get(); }

  private:
    const HostedIdentity identity_;
    com::ComPtr<com::ConnectionPoint> events_;
    com::ComPtr<com::IOleClientSite> site_;
    std::vector<std::pair<com::DISPID, com::Variant>> properties_;
};

}  // namespace hostedapi
