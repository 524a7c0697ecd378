#pragma once
// A fixed-size dialog asks the window manager for no minimise or maximise box, but a manager may
// offer them anyway (openbox always does, and so do Qt's own Wayland decorations). This undoes
// either at once: a dialog the agent cannot bring back (no task bar) would leave q5 stuck.

class QWidget;

namespace q5 {

// From now on the window goes back to its normal state whenever it is minimised, maximised or
// made full screen, shown, raised and given the focus again.
void KeepInNormalState(QWidget* window);

}  // namespace q5
