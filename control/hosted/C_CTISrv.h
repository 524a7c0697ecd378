#pragma once
// C_CTISrv: the wrapper of hosted control 201 for calling. It calls the back-end's dispatch
// interface by DISPID with the arguments as given and reads no result: the back-end answers
// through its events.

#include <span>

#include "component/Dispatch.h"

namespace telvane {

class C_CTISrv {
  public:
    void AttachDispatch(com::ComPtr<com::IDispatch> dispatch) { dispatch_ = std::move(dispatch); }
    void ReleaseDispatch() { dispatch_.Reset(); }
    bool IsBound() const { return static_cast<bool>(dispatch_); }

    // The status only tells the log what happened; E_UNEXPECTED when nothing is bound.
    com::HRESULT SetProperty(com::DISPID id, const com::Variant& value);
    com::HRESULT InvokeHelper(com::DISPID id, std::span<const com::Variant> args);

  private:
    com::ComPtr<com::IDispatch> dispatch_;
};

}  // namespace telvane
