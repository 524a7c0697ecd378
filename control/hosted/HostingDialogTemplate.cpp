/*
 * Keeps a dialog's layout as constants and builds a control's starting properties, both taking the
 * font name from one constant.
 */
#include "control/hosted/HostingDialogTemplate.h"

namespace telvane {

namespace {

constexpr const char* kDialogFont = "宋体";

constexpr DialogItem kItems[] = {
    {1, "BUTTON", "OK", 55, 7, 50, 14, false},
    {2, "BUTTON", "Cancel", 55, 24, 50, 14, false},
    {kHostedControlId, "ACTIVEX", "", 25, 21, 15, 15, true},
};

// The template's item span only views kItems, which therefore has to outlive it.
constexpr DialogTemplate kTemplate{kHostingDialogId, 0, 0, 112, 60, kDialogFont, 9, true, false, kItems};

}  // namespace

const DialogTemplate& HostingDialogTemplate() {
    return kTemplate;
}

std::vector<std::pair<std::string, com::Variant>> HostedControlInitialState() {
    // FontSize repeats the template's 9 points by hand, so change both together.
    return {
        {"_ExtentX", std::int32_t{609}},
        {"_ExtentY", std::int32_t{609}},
        {"FontName", std::string(kDialogFont)},
        {"FontSize", std::int16_t{9}},
    };
}

}  // namespace telvane
