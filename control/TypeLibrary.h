#pragma once
// TELVANELib as the module registers and describes it: the type information built from the
// interface rows, and the names and marks of the registration.

#include "component/TypeInfo.h"
#include "contract/TelvaneInterface.h"

namespace telvane {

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
