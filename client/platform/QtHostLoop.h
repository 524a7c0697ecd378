#pragma once
// The component layer's host loop on the Qt event loop of the UI thread.

#include <QObject>
#include <memory>
#include <mutex>

#include "component/HostLoop.h"

namespace q5 {

class QtHostLoop final : public com::IHostLoop {
  public:
    // Tasks run on the thread of `context` (the UI thread) while context lives.
    explicit QtHostLoop(QObject* context);
    ~QtHostLoop();
    QtHostLoop(const QtHostLoop&) = delete;
    QtHostLoop& operator=(const QtHostLoop&) = delete;

    // Thread-safe; after Shutdown (or once the context is gone) tasks are dropped unrun.
    void Post(std::function<void()> task) override;
    void Shutdown();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace q5
