#include "control/hosted/C_CTISrv.h"

namespace telvane {

com::HRESULT C_CTISrv::SetProperty(com::DISPID id, const com::Variant& value) {
    if (!dispatch_)
        return com::E_UNEXPECTED;
    // The back-end may go away while it runs our call (a sink reacting to one of its events).
    com::ComPtr<com::IDispatch> target = dispatch_;
    return target->Invoke(id, com::DISPATCH_PROPERTYPUT, std::span<const com::Variant>(&value, 1), nullptr);
}

com::HRESULT C_CTISrv::InvokeHelper(com::DISPID id, std::span<const com::Variant> args) {
    if (!dispatch_)
        return com::E_UNEXPECTED;
    com::ComPtr<com::IDispatch> target = dispatch_;
    return target->Invoke(id, com::DISPATCH_METHOD, args, nullptr);
}

}  // namespace telvane
