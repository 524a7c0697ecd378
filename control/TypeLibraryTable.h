#pragma once
// Rows of the Telvane automation interface (_DTelvane and _DTelvaneEvents).

#include <cstdint>
#include <span>

namespace telvane {

// How a method reaches a back-end.
enum class Routing : std::uint8_t {
    // Carried by three rows: login (13), logout (14) and AboutBox (-552).
    Own,         // handled by the control itself (login, logout, AboutBox)
    // Carried by ids 15 to 49, and each of those rows has an empty result. A method that must hand
    // back a value belongs under GatedValue instead, because this routing has no value to give
    // while login is pending.
    Gated,       // nothing until loginOK; then adapter, or the hosted back-end for PBX type 0
    // Carried by ids 50 to 53, all with an "I2" result. A caller can therefore tell -1, not logged
    // in yet, from the 0 that PBX type 0 gives after login.
    GatedValue,  // -1 until loginOK; then the adapter's result, or 0 for PBX type 0
    // Carried by ids 54 to 101. Result types are mixed here: RecPlayFile and GetBoardCount return
    // nothing, StartLocListen returns "I2" and StartRecord "I4", so the routing says nothing about
    // the result.
    Direct,      // always the adapter, whatever the PBX type and login state
};

// A plain aggregate of a number and literal pointers, which lets the whole table be constexpr.
// BuildDispatch turns each row into a member without parameters whose result type is the
// property's type: {4, "RemotePort", "I4"} becomes a property of type VT_I4.
struct PropertyRow {
    // Shares one number space with MethodRow::dispid, since both kinds end up in the same
    // interface; an id used here must not appear there.
    std::int32_t dispid;
    const char* name;
    // Must be a word that ParseParamType knows, in capitals. An empty string would be taken for no
    // type and give VT_EMPTY.
    const char* type;  // "I2", "I4", "BSTR" or "VARIANT"
};

// One callable method. The type library takes the first four fields, and the routing is reached
// through FindMethodRow, which returns a pointer to the row itself. For example, row 21, cmdDial,
// becomes a method with a VT_I2 named ID, a VT_BSTR named phone and a VT_EMPTY result.
struct MethodRow {
    // Signed, because AboutBox has a negative id.
    std::int32_t dispid;
    const char* name;
    // Must not be null: it is converted to std::string_view, which needs a real string, so a
    // method without parameters uses "". Order is part of the interface, as values are matched to
    // parameters by position. Each entry needs a blank between name and type, while the blank
    // after a comma is optional.
    const char* params;  // "name TYPE, name TYPE", empty for none
    // Takes the same type words as a parameter, but just one word: a name or "by reference" here
    // would make ResultType throw.
    const char* result;  // "I2", "I4" or empty for none
    Routing routing;
};

// One notification from the control to its host. There is no result field, and BuildEvents gives
// each event VT_EMPTY as its result type.
struct EventRow {
    // Numbered apart from properties and methods, because events form their own interface: 1 is
    // loginOK here and lineID among the properties.
    std::int32_t dispid;
    const char* name;
    // The words "by reference" must follow the type, in lower case and in that order; with other
    // wording the parameter is still accepted but is passed by value.
    const char* params;  // as MethodRow::params; "name BSTR by reference" passes a text by reference
};

std::span<const PropertyRow> PropertyRows();
std::span<const MethodRow> MethodRows();
std::span<const EventRow> EventRows();

}  // namespace telvane
