// IProvideClassInfo: an object tells a generic host which class it is and where its type
// library is, so the host can find the event interface and print events with parameter names.
#pragma once

#include "component/TypeInfo.h"
#include "component/Unknown.h"

namespace com {

struct IProvideClassInfo : IUnknown {
    static constexpr IID kIid = MakeGuid("{B196B283-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;

    // The library describing the object's class; valid while the object lives.
    virtual const TypeLibraryInfo* GetTypeLibrary() = 0;
    virtual CLSID GetClassId() = 0;
};

// The object's default dispatch and default source interfaces from its class information;
// nullptr when the object gives none.
const InterfaceInfo* DefaultInterfaceOf(IUnknown* object);
const InterfaceInfo* DefaultSourceOf(IUnknown* object);

}  // namespace com
