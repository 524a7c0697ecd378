// What a module's DllRegisterServer and DllUnregisterServer do with the class registry.
#pragma once

#include <initializer_list>
#include <string>

#include "component/Registry.h"
#include "component/TypeInfo.h"

namespace com {

// Registers the type library, then each class, all served from `modulePath`. SELFREG_E_TYPELIB
// when the path is unknown (empty) or the library is not stored, SELFREG_E_CLASS at the first
// class that is not.
HRESULT RegisterServer(const std::string& modulePath, const TypeLibraryInfo& library,
                       std::initializer_list<ClassRegistration> classes);

// Removes the type library, then each class; the same errors.
HRESULT UnregisterServer(const GUID& libid, std::initializer_list<CLSID> classes);

}  // namespace com
