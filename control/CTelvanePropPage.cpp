/*
 * Answers a property frame's two requests: the caption with the dialog size, and a modal display,
 * which yields E_NOTIMPL when ShowPropertyPage returns false.
 */
#include "control/CTelvanePropPage.h"

#include "control/TypeLibrary.h"
#include "control/ui/Dialogs.h"

namespace telvane {

com::HRESULT CTelvanePropPage::GetPageInfo(std::string* title, int* widthDlu, int* heightDlu) {
    if (!title || !widthDlu || !heightDlu)
        return com::E_POINTER;
    *title = kPropPageCaption;
    *widthDlu = 250;
    *heightDlu = 62;
    return com::S_OK;
}

com::HRESULT CTelvanePropPage::Show() {
    return ShowPropertyPage(kPropPageCaption) ? com::S_OK : com::E_NOTIMPL;
}

}  // namespace telvane
