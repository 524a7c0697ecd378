/*
 * Finds an object's default or default source interface by one shared walk: the object names its
 * type library and class id, the library yields the coclass, and a member pointer selects which
 * interface id to look up there.
 */
#include "component/ClassInfo.h"

namespace com {

namespace {

const InterfaceInfo* ClassInterface(IUnknown* object, IID CoClassInfo::*which) {
    ComPtr<IProvideClassInfo> info;
    if (FAILED(QueryInterface(object, &info)))
        return nullptr;
    const TypeLibraryInfo* library = info->GetTypeLibrary();
    if (!library)
        return nullptr;
    const CoClassInfo* coclass = library->FindCoClass(info->GetClassId());
    if (!coclass)
        return nullptr;
    return library->FindInterface(coclass->*which);
}

}  // namespace

const InterfaceInfo* DefaultInterfaceOf(IUnknown* object) {
    return ClassInterface(object, &CoClassInfo::defaultInterface);
}

const InterfaceInfo* DefaultSourceOf(IUnknown* object) {
    return ClassInterface(object, &CoClassInfo::defaultSource);
}

}  // namespace com
