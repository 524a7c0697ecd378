#pragma once
// A form's inputs held while it waits for an answer: disabled for as long as this lives, then
// enabled again, with the focus back where it was.

#include <QPointer>
#include <QWidget>
#include <initializer_list>
#include <vector>

namespace q5 {

class HeldInputs {
  public:
    explicit HeldInputs(std::initializer_list<QWidget*> inputs);
    ~HeldInputs();
    HeldInputs(const HeldInputs&) = delete;
    HeldInputs& operator=(const HeldInputs&) = delete;

  private:
    std::vector<QPointer<QWidget>> held_;  // those that were enabled
    QPointer<QWidget> focus_;
};

}  // namespace q5
