#pragma once
// How the browser's pages reach the screen, set once before the QApplication exists.

namespace q5 {

// The web views are composed in software into the window's own raster backing store. A GPU-composed
// view would turn the whole window into a GL surface, and then every repaint of any widget in it,
// the clock's once a second included, recomposes the window, web view and all (about 35 ms of CPU a
// tick on a machine without a GPU). QT_QUICK_BACKEND, when set, still chooses.
void PrepareBrowserComposition();

}  // namespace q5
