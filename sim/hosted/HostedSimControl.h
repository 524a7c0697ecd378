// The stand-in back-end control object. Host thread only, like the control that embeds it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "contract/HostedControl.h"
#include "sim/hosted/HostedSim.h"

namespace hostedsim {

class HostedSimControl final : public hostedapi::HostedControl<IHostedSimProbe> {
  public:
    explicit HostedSimControl(com::ModuleCounter* module);

    // The instances alive in this process, oldest first.
    static std::vector<com::ComPtr<com::IDispatch>> LiveInstances();

    com::HRESULT Invoke(com::DISPID id, std::uint16_t flags, std::span<const com::Variant> args,
                        com::Variant* result) override;

    // IPersistPropertyBag: keeps the initial state the dialog resource gives.
    com::HRESULT InitNew() override;
    com::HRESULT Load(com::IPropertyBag* bag) override;
    com::HRESULT Save(com::IPropertyBag* bag, bool clearDirty, bool saveAllProperties) override;

    // IHostedSimProbe
    std::vector<SimCall> Calls() override;
    void ClearCalls() override;
    std::vector<std::pair<std::string, com::Variant>> LoadedState() override;
    bool IsActive() override;

  protected:
    void WindowCreated() override { active_ = true; }
    void WindowDestroyed() override { active_ = false; }

  private:
    ~HostedSimControl() override;

    com::HRESULT Handle(const com::Invocation& call);
    com::HRESULT RaiseEvent(std::span<const com::Variant> args);
    // Raises the event a back-end answers `call` with, later on the host loop.
    void Answer(const com::Invocation& call);

    std::vector<SimCall> calls_;
    std::vector<std::pair<std::string, com::Variant>> loaded_;
    bool autoAnswer_ = true;
    bool active_ = false;
    bool trace_ = false;
};

}  // namespace hostedsim
