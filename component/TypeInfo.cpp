#include "component/TypeInfo.h"

namespace com {

const MemberInfo* InterfaceInfo::FindMember(DISPID id) const {
    for (const MemberInfo& m : members) {
        // If several members share an id, the first one declared is returned, whatever its kind.
        if (m.id == id)
            return &m;
    }
    return nullptr;
}

const MemberInfo* InterfaceInfo::FindMember(std::string_view name) const {
    for (const MemberInfo& m : members) {
        if (EqualsNoCase(m.name, name))
            return &m;
    }
    return nullptr;
}

const InterfaceInfo* TypeLibraryInfo::FindInterface(const IID& iid) const {
    for (const InterfaceInfo& i : interfaces) {
        if (i.iid == iid)
            return &i;
    }
    return nullptr;
}

const CoClassInfo* TypeLibraryInfo::FindCoClass(const CLSID& clsid) const {
    for (const CoClassInfo& c : coclasses) {
        if (c.clsid == clsid)
            return &c;
    }
    return nullptr;
}

std::string TypeLibraryInfo::VersionText() const {
    return std::to_string(majorVersion) + "." + std::to_string(minorVersion);
}

}  // namespace com
