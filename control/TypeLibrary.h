#pragma once
// TELVANELib: the identities of the Telvane library, its two interfaces and two classes, and the
// type information built from the interface rows.

#include "component/Guid.h"
#include "component/TypeInfo.h"
#include "control/TypeLibraryTable.h"

namespace telvane {

inline constexpr com::GUID kLibId = com::MakeGuid("{C410BBFB-CC7C-443D-8D03-5A43908E964A}");
inline constexpr com::IID kDispatchIid = com::MakeGuid("{0C9056D0-2D92-42F7-B90F-4F0DA8C725C2}");
inline constexpr com::IID kEventsIid = com::MakeGuid("{B3D13F5F-0808-4CCF-9F6C-61260C05D620}");
inline constexpr const char* kControlClsidText =
    "{3D261195-B778-428E-93AF-BF724D32F53B}";  // as hosts name it
inline constexpr com::CLSID kControlClsid = com::MakeGuid(kControlClsidText);
inline constexpr com::CLSID kPropPageClsid = com::MakeGuid("{97D062E8-912D-4EDD-B7A8-D83B09859638}");

inline constexpr const char* kControlProgId = "TELVANE.TelvaneCtrl.1";
inline constexpr const char* kPropPageProgId = "TELVANE.TelvanePropPage.1";
inline constexpr const char* kControlTypeName = "Telvane Control";         // string 1
inline constexpr const char* kPropPageTypeName = "Telvane Property Page";  // string 2
inline constexpr const char* kPropPageCaption = "General";                 // string 200
inline constexpr const char* kModuleVersion = "2.0.0.2";
inline constexpr const char* kModuleDescription = "Telvane ActiveX Control Module";
// Recompose on resize, cannot link inside, inside-out, activate when visible, set client site first.
inline constexpr unsigned kControlMiscStatus = 131473;

const com::TypeLibraryInfo& TelvaneTypeLibrary();
const com::InterfaceInfo& DispatchInterface();  // _DTelvane
const com::InterfaceInfo& EventInterface();     // _DTelvaneEvents

// The method row of a DISPID, or nullptr.
const MethodRow* FindMethodRow(com::DISPID id);

}  // namespace telvane
