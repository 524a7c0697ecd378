#pragma once
// CTelvanePropPage: the control's one property page, "General". It exchanges no property.

#include <string>

#include "component/Unknown.h"

namespace telvane {

struct IPropertyPage : com::IUnknown {
    static constexpr com::IID kIid = com::MakeGuid("{B196B28D-BAB4-101A-B69C-00AA00341D07}");
    using Base = com::IUnknown;

    // Caption and size of the page's dialog, in dialog units.
    virtual com::HRESULT GetPageInfo(std::string* title, int* widthDlu, int* heightDlu) = 0;
    // Shows the page modally in a property frame; E_NOTIMPL without a UI toolkit.
    virtual com::HRESULT Show() = 0;
};

class CTelvanePropPage final : public com::Object<IPropertyPage> {
  public:
    explicit CTelvanePropPage(com::ModuleCounter* module) : Object(module) {}

    com::HRESULT GetPageInfo(std::string* title, int* widthDlu, int* heightDlu) override;
    com::HRESULT Show() override;
};

}  // namespace telvane
