#pragma once
// While the lock screen is up nothing of the workstation may be read: every other window of the
// program that is open (the main window with its web pages, status line and caller box, and any
// dialog of it left open) is covered by a plain panel of its own size. The windows themselves stay
// as they are, so they show again unchanged when the cover goes.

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
    std::vector<QPointer<QWidget>> panels_;  // each a child of the window it covers
};

}  // namespace q5
