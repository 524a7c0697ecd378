// The class registry's file: whatever it holds, the readers answer without fault, and
// registering one more class (a locked rewrite of the whole file) keeps every class, ProgID and
// type library the file held as it read before.
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "component/Registry.h"
#include "component/TypeInfo.h"
#include "fuzz/FuzzSupport.h"

namespace {

using com::FAILED;
using com::HRESULT;
using com::S_OK;
using com::SUCCEEDED;
using q5::fuzz::Require;

auto Fields(const com::ClassRegistration& r) {
    return std::tie(r.clsid, r.modulePath, r.progId, r.typeName, r.threadingModel, r.miscStatus, r.version,
                    r.typeLib, r.control, r.insertable);
}

// What the lookups by ProgID and by type library give for one listed class.
using Lookup = std::tuple<HRESULT, com::CLSID, HRESULT, std::string, std::string, std::string>;

Lookup LookUp(const com::ClassRegistry& registry, const com::ClassRegistration& c) {
    com::CLSID found = com::GUID_NULL;
    const HRESULT byProgId = registry.FindProgId(c.progId, &found);
    com::TypeLibRegistration lib;
    const HRESULT byLib = registry.FindTypeLib(c.typeLib, &lib);
    com::ClassRegistration one;
    registry.FindClass(c.clsid, &one);
    return {byProgId, found, byLib, lib.version, lib.name, lib.modulePath};
}

com::ClassRegistration Probe() {
    com::ClassRegistration probe;
    probe.clsid = com::MakeGuid("{7E0F3C6A-51B2-4D8E-9A41-0C5D2B7F9E13}");
    probe.modulePath = "/opt/q5/libprobe.so";
    probe.progId = "Q5Fuzz.Probe.1";
    probe.typeName = "Probe";
    probe.miscStatus = 131473;
    return probe;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const q5::fuzz::ScratchFile file("registry.ini");
    static const com::ClassRegistration probe = Probe();
    file.Write(q5::fuzz::AsText(data, size));
    com::ClassRegistry registry(file.Path());

    std::vector<com::ClassRegistration> before;
    Require(registry.ListClasses(&before) == S_OK, "a readable registry file lists its classes");
    // Registering again replaces the probe's own class and ProgID entries: those may change.
    std::erase_if(before, [](const com::ClassRegistration& c) { return c.clsid == probe.clsid; });
    std::vector<Lookup> lookedUp;
    for (const auto& c : before)
        lookedUp.push_back(LookUp(registry, c));
    auto touchedByProbe = [&](std::size_t i) {
        return com::EqualsNoCase(before[i].progId, probe.progId) || std::get<1>(lookedUp[i]) == probe.clsid;
    };

    Require(registry.RegisterClass(probe) == S_OK, "a valid class can always be registered");

    std::vector<com::ClassRegistration> after;
    Require(registry.ListClasses(&after) == S_OK, "the rewritten file lists its classes");
    Require(!after.empty() && Fields(after.back()) == Fields(probe), "the new class lists as registered");
    after.pop_back();
    Require(after.size() == before.size(), "registering a class keeps every other class");
    for (std::size_t i = 0; i < before.size(); ++i) {
        Require(Fields(after[i]) == Fields(before[i]),
                "registering a class keeps every other class's values");
        Require(touchedByProbe(i) || LookUp(registry, before[i]) == lookedUp[i],
                "registering a class keeps every other ProgID and type library");
    }
    return 0;
}
