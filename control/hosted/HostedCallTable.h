#pragma once
// Where each gated method of the control lands on the hosted back-end control (PBX type 0): the
// hosted method it calls, or the message box the bridge shows instead.

#include "contract/HostedInterface.h"
#include "contract/TelvaneInterface.h"

namespace telvane {

struct HostedCall {
    // The method called, with as many of the control method's arguments, from the first, as it takes.
    const hostedapi::HostedMethodRow* hosted = nullptr;
    // For a method that is not forwarded: the text of the message box shown instead.
    const char* notImplemented = nullptr;
};

// Both empty for a method that is not gated.
HostedCall HostedCallFor(const MethodRow& method);

}  // namespace telvane
