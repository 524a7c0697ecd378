#pragma once
// Dialog resource 102, the hidden dialog that hosts the outside back-end control, kept as data:
// there are no dialog resources here, but the sizes, the items and the hosted control's initial
// state are what a container of the back-end relies on.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "component/Variant.h"

namespace telvane {

struct DialogItem {
    std::int16_t id;
    const char* kind;  // "BUTTON" or "ACTIVEX"
    const char* text;
    std::int16_t x, y, cx, cy;  // dialog units
    bool visible;
};

struct DialogTemplate {
    std::int16_t resourceId;
    std::int16_t x, y, cx, cy;  // dialog units
    const char* fontName;
    std::int16_t fontPoints;
    bool child;
    bool visible;
    std::span<const DialogItem> items;
};

inline constexpr std::int16_t kHostingDialogId = 102;
inline constexpr std::int16_t kHostedControlId = 201;

const DialogTemplate& HostingDialogTemplate();
// The hosted control's initial state, loaded into it when it is created: an extent of 609 by 609
// (0.01 mm) and the dialog's font.
std::vector<std::pair<std::string, com::Variant>> HostedControlInitialState();

}  // namespace telvane
