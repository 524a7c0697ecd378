// The property bag's text form: any text either loads whole or leaves the bag as it was, and a
// bag written back loads to the same names and values, in the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "component/PropertyBag.h"
#include "fuzz/FuzzSupport.h"

using com::FAILED;
using com::HRESULT;
using com::S_OK;
using com::SUCCEEDED;
using q5::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bag = com::MakeObject<com::PropertyBag>();
    Require(bag->Write("kept", com::Variant(int32_t{7})) == S_OK, "a bag takes a property");
    const std::string untouched = bag->ToText();
    if (FAILED(bag->FromText(q5::fuzz::AsText(data, size)))) {
        Require(bag->ToText() == untouched, "a text that does not load leaves the bag unchanged");
        return 0;
    }
    const std::string written = bag->ToText();
    auto again = com::MakeObject<com::PropertyBag>();
    Require(again->FromText(written) == S_OK, "a written bag loads");
    Require(again->Names() == bag->Names(), "a rewrite keeps every name");
    for (const std::string& name : bag->Names()) {
        com::Variant first, second;
        Require(bag->Read(name, &first, com::VT_EMPTY) == S_OK &&
                    again->Read(name, &second, com::VT_EMPTY) == S_OK,
                "every listed name reads");
        Require(first == second, "a rewrite keeps every value");
    }
    Require(again->ToText() == written, "the written form is stable");
    return 0;
}
