#pragma once
// The control's two small dialogs. Both are modal and run on the host's UI thread; they need a
// running Qt application, and report false when there is none (or the module was built without
// a UI toolkit) so the caller can log it. They know nothing of the control: what they show of it
// is passed in.

namespace telvane {

// "About Telvane Control".
bool ShowAboutBox();
// The property page, under `caption`, in a property frame.
bool ShowPropertyPage(const char* caption);

}  // namespace telvane
