// Built without a UI toolkit: the dialogs cannot be shown.
#include "control/ui/Dialogs.h"

namespace telvane {

bool ShowAboutBox() {
    return false;
}
bool ShowPropertyPage(const char*) {
    return false;
}

}  // namespace telvane
