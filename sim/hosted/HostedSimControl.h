// The stand-in back-end control object. Host thread only, like the control that embeds it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "component/ClassInfo.h"
#include "component/ConnectionPoint.h"
#include "component/ControlSite.h"
#include "component/Dispatch.h"
#include "component/PropertyBag.h"
#include "sim/hosted/HostedSim.h"

namespace hostedsim {

class HostedSimControl final
    : public com::Object<com::IDispatch, com::IConnectionPointContainer, com::IProvideClassInfo,
                         com::IOleObject, com::IPersistPropertyBag, IHostedSimProbe> {
  public:
    explicit HostedSimControl(com::ModuleCounter* module);

    // The instances alive in this process, oldest first.
    static std::vector<com::ComPtr<com::IDispatch>> LiveInstances();

    // IDispatch
    const com::InterfaceInfo* GetTypeInfo() override;
    com::HRESULT GetIDsOfNames(std::string_view name, com::DISPID* id) override;
    com::HRESULT Invoke(com::DISPID id, std::uint16_t flags, std::span<const com::Variant> args,
                        com::Variant* result) override;

    // IConnectionPointContainer
    com::HRESULT FindConnectionPoint(const com::IID& iid, com::IConnectionPoint** point) override;

    // IProvideClassInfo
    const com::TypeLibraryInfo* GetTypeLibrary() override;
    com::CLSID GetClassId() override;

    // IOleObject
    com::HRESULT SetClientSite(com::IOleClientSite* site) override;
    com::HRESULT GetClientSite(com::IOleClientSite** site) override;
    com::HRESULT CreateControlWindow() override;
    com::HRESULT DestroyControlWindow() override;
    com::HRESULT Close() override;
    com::HRESULT DoVerb(std::int32_t verb) override;

    // IPersistPropertyBag
    com::HRESULT GetClassID(com::CLSID* clsid) override;
    com::HRESULT InitNew() override;
    com::HRESULT Load(com::IPropertyBag* bag) override;
    com::HRESULT Save(com::IPropertyBag* bag, bool clearDirty, bool saveAllProperties) override;

    // IHostedSimProbe
    std::vector<SimCall> Calls() override;
    void ClearCalls() override;
    std::vector<std::pair<std::string, com::Variant>> LoadedState() override;
    bool IsActive() override;

  protected:
    com::HRESULT QueryInterfaceExtra(const com::IID& iid, void** object) override;

  private:
    ~HostedSimControl() override;

    com::HRESULT Handle(const com::Invocation& call);
    com::HRESULT RaiseEvent(std::span<const com::Variant> args);
    // Raises the event a back-end answers `call` with, later on the host loop.
    void Answer(const com::Invocation& call);

    com::ComPtr<com::ConnectionPoint> events_;
    com::ComPtr<com::IOleClientSite> site_;
    std::vector<SimCall> calls_;
    std::vector<std::pair<com::DISPID, com::Variant>> properties_;
    std::vector<std::pair<std::string, com::Variant>> loaded_;
    bool autoAnswer_ = true;
    bool active_ = false;
    bool trace_ = false;
};

}  // namespace hostedsim
