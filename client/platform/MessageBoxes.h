#pragma once
// Message boxes of the client behind an interface, so tests can read and answer them.

#include <QString>
#include <deque>
#include <vector>

namespace q5 {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel };
enum class MsgResult { Ok, Cancel };

// Application title that a box carries when the code gives none.
QString AppTitle();

struct MessageBoxRequest {
    QString text;
    QString title;  // empty: AppTitle()
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    bool cancelIsDefault = false;
    bool systemModal = false;
};

class IMessageBoxes {
  public:
    virtual ~IMessageBoxes() = default;
    virtual MsgResult Show(const MessageBoxRequest& request) = 0;
};

class QtMessageBoxes : public IMessageBoxes {
  public:
    MsgResult Show(const MessageBoxRequest& request) override;
};

// Records every box and answers from a queue (Ok once the queue is empty).
class ScriptedMessageBoxes : public IMessageBoxes {
  public:
    MsgResult Show(const MessageBoxRequest& request) override;
    void QueueAnswer(MsgResult answer) { answers_.push_back(answer); }
    const std::vector<MessageBoxRequest>& shown() const { return shown_; }
    void Clear() { shown_.clear(); }

  private:
    std::deque<MsgResult> answers_;
    std::vector<MessageBoxRequest> shown_;
};

}  // namespace q5
