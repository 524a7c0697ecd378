#pragma once
// CTelvaneCtrl: the Telvane control. One automation interface in front of two back-ends, picked
// by the PBX type: the session adapter CCorvodll for types 1 to 5, the hosted back-end for 0.
//
// Threads: every property access, method call and event runs on the host's UI thread. The
// adapter's link threads reach the control only through PostEventRecord, which queues the event
// record on the control's window; the window procedure fires it on the host thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "component/ClassInfo.h"
#include "component/ConnectionPoint.h"
#include "component/ControlSite.h"
#include "component/ControlWindow.h"
#include "component/Dispatch.h"
#include "component/PropertyBag.h"
#include "control/CCorvodll.h"
#include "control/EventRecord.h"
#include "control/EventRecordPool.h"
#include "control/HostedBackend.h"

namespace telvane {

class CTelvaneCtrl final
    : public com::Object<com::DispatchImpl<com::IDispatch>, com::IConnectionPointContainer,
                         com::IPersistPropertyBag, com::IOleObject, com::IProvideClassInfo,
                         com::ISpecifyPropertyPages>,
      public AdapterOwner,
      public HostedEventTarget {
  public:
    explicit CTelvaneCtrl(com::ModuleCounter* module);

    // IDispatch
    const com::InterfaceInfo* GetTypeInfo() override;

    // IConnectionPointContainer
    com::HRESULT FindConnectionPoint(const com::IID& iid, com::IConnectionPoint** point) override;

    // IPersistPropertyBag
    com::HRESULT GetClassID(com::CLSID* clsid) override;
    com::HRESULT InitNew() override;
    com::HRESULT Load(com::IPropertyBag* bag) override;
    com::HRESULT Save(com::IPropertyBag* bag, bool clearDirty, bool saveAllProperties) override;

    // IOleObject
    com::HRESULT SetClientSite(com::IOleClientSite* site) override;
    com::HRESULT GetClientSite(com::IOleClientSite** site) override;
    com::HRESULT CreateControlWindow() override;
    com::HRESULT DestroyControlWindow() override;
    com::HRESULT Close() override;
    com::HRESULT DoVerb(std::int32_t verb) override;

    // IProvideClassInfo
    const com::TypeLibraryInfo* GetTypeLibrary() override;
    com::CLSID GetClassId() override;

    // ISpecifyPropertyPages
    com::HRESULT GetPages(std::vector<com::CLSID>* pages) override;

    // AdapterOwner: any thread.
    bool PostEventRecord(std::unique_ptr<EventRecord>& record) override;
    void WakeForEventRecords() override;
    const std::atomic<bool>* EventBacklog() const override;
    std::unique_ptr<EventRecord> TakeEventRecord() override { return records_.Take(); }
    void ReturnEventRecord(std::unique_ptr<EventRecord> record) override { records_.Give(std::move(record)); }

    // HostedEventTarget: host thread.
    void RaiseHostedEvent(std::int32_t dispid, std::span<const com::Variant> args) override;
    com::IOleClientSite* HostSite() override { return site_.Get(); }

  protected:
    com::HRESULT Handle(const com::Invocation& call) override;
    com::HRESULT QueryInterfaceExtra(const com::IID& iid, void** object) override;

  private:
    ~CTelvaneCtrl() override;

    com::HRESULT HandleProperty(const com::Invocation& call);
    com::HRESULT HandleMethod(const com::Invocation& call);

    void login(const std::string& userName, const std::string& password);
    void logout();
    void AboutBox();

    std::int16_t ReadPbxTypeFile();
    std::int16_t pbxType() const;
    // By the property's DISPID.
    const com::Variant& Prop(std::int32_t dispid) const { return props_.Get(PropertyIndex(dispid)); }
    void SetProp(std::int32_t dispid, const com::Variant& value);

    intptr_t WindowProc(std::uint32_t msg, uintptr_t wparam, intptr_t lparam);
    // The logged-in flag and sockStatu follow the events that report the link.
    void ApplyControlEffect(std::int32_t eventDispid);
    void FireRecord(const EventRecord& record);
    // Host thread: a fired record goes back to the pool with the next kGiveBackGroup - 1, under one
    // lock, so the host does not contend with the link's thread for the pool at every event.
    void GiveBack(std::unique_ptr<EventRecord> record);
    static constexpr std::size_t kGiveBackGroup = 64;

    com::PropertySet props_;
    bool loggedIn_ = false;
    std::vector<std::string> pbxTypeLayers_;  // pbxtype.ini; the last is the agent's, where a set writes
    com::ComPtr<com::ConnectionPoint> events_;
    com::ComPtr<com::IOleClientSite> site_;
    std::unique_ptr<HostedBackend> hosting_;
    EventRecordPool records_;  // before window_: the window's records go back to it
    std::vector<std::unique_ptr<EventRecord>> firedRecords_;  // host thread: on their way back to records_
    com::ControlWindow window_;
    // The destructor ends the adapter first: its link threads post to window_ until then.
    std::unique_ptr<CCorvodll> adapter_;
};

}  // namespace telvane
