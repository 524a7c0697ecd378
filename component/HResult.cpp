/*
 * Turns status codes into text: one function prints the hex value, the other searches a fixed
 * table for a symbolic name and gives an empty view when there is none.
 */
#include "component/HResult.h"

#include <cstdio>

namespace com {

std::string FormatHResult(HRESULT hr) {
    // "0x", eight digits and the terminator.
    char text[11];
    // Printed through uint32_t so a negative code shows its bit pattern: E_FAIL, held as
    // -2147467259, gives 0x80004005.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(hr)));
    return text;
}

std::string_view HResultName(HRESULT hr) {
    struct Name {
        HRESULT code;
        // The wrapped Win32 codes carry their ERROR_ names instead of the constant's own, so
        // HRESULT_MOD_NOT_FOUND reads as ERROR_MOD_NOT_FOUND. The views point at string literals,
        // so a returned name stays valid for the whole run.
        std::string_view name;
    };
    // First match wins: the self-registration names shadow the connection-point ones.
    static constexpr Name kNames[] = {
        {S_OK, "S_OK"},
        {S_FALSE, "S_FALSE"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {E_POINTER, "E_POINTER"},
        {E_FAIL, "E_FAIL"},
        {E_UNEXPECTED, "E_UNEXPECTED"},
        {E_ACCESSDENIED, "E_ACCESSDENIED"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {DISP_E_UNKNOWNINTERFACE, "DISP_E_UNKNOWNINTERFACE"},
        {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND"},
        {DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND"},
        {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH"},
        {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME"},
        {DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE"},
        {DISP_E_EXCEPTION, "DISP_E_EXCEPTION"},
        {DISP_E_OVERFLOW, "DISP_E_OVERFLOW"},
        {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT"},
        {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
        {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
        {REGDB_E_READREGDB, "REGDB_E_READREGDB"},
        {REGDB_E_WRITEREGDB, "REGDB_E_WRITEREGDB"},
        {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
        {CO_E_CLASSSTRING, "CO_E_CLASSSTRING"},
        {SELFREG_E_TYPELIB, "SELFREG_E_TYPELIB"},
        {SELFREG_E_CLASS, "SELFREG_E_CLASS"},
        {HRESULT_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND"},
        {HRESULT_MOD_NOT_FOUND, "ERROR_MOD_NOT_FOUND"},
        {HRESULT_PROC_NOT_FOUND, "ERROR_PROC_NOT_FOUND"},
        {HRESULT_BAD_EXE_FORMAT, "ERROR_BAD_EXE_FORMAT"},
    };
    for (const Name& n : kNames) {
        if (n.code == hr)
            return n.name;
    }
    return {};
}

}  // namespace com
