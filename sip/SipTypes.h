// The SIP back-end's type library: the hosted dispatch interface and its events.
#pragma once

#include "component/TypeInfo.h"

namespace q5sip {

const com::TypeLibraryInfo& SipTypeLibrary();
const com::InterfaceInfo& SipDispatch();

}  // namespace q5sip
