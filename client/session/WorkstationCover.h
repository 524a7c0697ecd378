#pragma once
// While the lock screen is up nothing of the workstation may be read or worked: every other window
// of the program that is open (the main window with its web pages, status line and caller box, and
// any dialog of it left open) is covered by a plain panel of its own size and disabled, so that an
// assistive tool, which presses buttons without the mouse or the keyboard, presses none of them
// either. The windows keep their pages and their focus, so they show again unchanged when the
// cover goes.

#include <QPointer>
#include <QWidget>
#include <vector>

namespace q5 {

class WorkstationCover {
  public:
    // Covers every visible window of the program but `lockScreen`.
    explicit WorkstationCover(const QWidget* lockScreen);
    ~WorkstationCover();
    WorkstationCover(const WorkstationCover&) = delete;
    WorkstationCover& operator=(const WorkstationCover&) = delete;

  private:
    struct Covered {
        QPointer<QWidget> panel;  // a child of the window
        QPointer<QWidget> focus;  // the window's focus widget, which disabling takes away
        // What of the window the cover disabled: its parts, not the window itself, whose dialogs
        // (the lock screen among them) would go with it.
        std::vector<QPointer<QWidget>> disabled;
    };
    std::vector<Covered> covered_;
};

}  // namespace q5
