#include "control/HostedBackend.h"

namespace telvane {

namespace {

// Until a bridge to a real hosted control is built, PBX type 0 has no back-end: its calls reach
// no hosted control and nothing happens, as when the dialog was never created.
class EmptyHostingDialog final : public HostedBackend {
  public:
    explicit EmptyHostingDialog(HostedEventTarget& control) : control_(control) {}

    void CreateWindow() override {}
    void DestroyWindow() override {}
    bool HasHostedControl() const override { return false; }
    void Login(const HostedLogin&) override {}
    void Logout() override {}
    void Call(const MethodRow&, std::span<const com::Variant>) override {}

  private:
    [[maybe_unused]] HostedEventTarget& control_;
};

}  // namespace

std::unique_ptr<HostedBackend> MakeHostingDialog(HostedEventTarget& control) {
    return std::make_unique<EmptyHostingDialog>(control);
}

}  // namespace telvane
