#pragma once
// The hosted back-end control's events and the control events they are re-raised as.

#include <cstdint>

#include "component/TypeInfo.h"

namespace telvane {

struct HostedEventRow {
    com::DISPID hosted;
    const char* event;   // the control's event, raised with the hosted arguments in order
    const char* second;  // a second control event raised with the same arguments, or nullptr
    // The back-end leaves out the trailing text (szExt) that the control's event carries.
    bool addEmptyText;
};

// The row of a hosted event, or nullptr: such events are not re-raised.
const HostedEventRow* FindHostedEvent(com::DISPID hosted);

}  // namespace telvane
