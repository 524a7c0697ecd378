#pragma once
// The control's two small dialogs. Both are modal and run on the host's UI thread; they need a
// running Qt application, and report false when there is none (or the module was built without
// a UI toolkit) so the caller can log it.

namespace telvane {

// "About Telvane Control".
bool ShowAboutBox();
// The "General" property page in a property frame.
bool ShowPropertyPage();

}  // namespace telvane
