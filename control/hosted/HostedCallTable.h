#pragma once
// Where each method of the control lands on the hosted back-end control (PBX type 0): the
// hosted DISPIDs, the arguments passed and the methods the bridge answers itself.

#include <cstdint>
#include <span>

#include "component/TypeInfo.h"
#include "component/Variant.h"
#include "control/HostedBackend.h"

namespace telvane {

struct HostedCallRow {
    std::int32_t method;  // DISPID of the control's method
    // The hosted method called, 0 when the bridge does not forward the method.
    com::DISPID hosted;
    // How many of the method's arguments pass, from the first: cmdSetNoDisturb keeps szExt back.
    std::uint8_t argCount;
    // For a method that is not forwarded: the text of the message box shown instead.
    const char* notImplemented;
};

// The row of a gated method, or nullptr.
const HostedCallRow* FindHostedCall(std::int32_t method);

// login: the five property puts, in this order, then the login call with userName and password.
struct HostedLoginPut {
    com::DISPID hosted;
    const char* property;  // the control's property whose value is put
    com::Variant (*value)(const HostedLogin& login);
    bool secret;  // never shown in a log line
};
std::span<const HostedLoginPut> HostedLoginPuts();
inline constexpr com::DISPID kHostedLogin = 0x6003002A;
inline constexpr com::DISPID kHostedLogout = 0x6003002C;

}  // namespace telvane
