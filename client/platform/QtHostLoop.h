#pragma once
// The component layer's host loop on the Qt event loop of the UI thread. Tasks wait in a queue of
// our own (a PumpableHostLoop), and a socket notifier on its wake-up descriptor runs them on the UI
// thread: nothing of Qt's is made on one thread and freed on another, so the hand-over is one that
// ThreadSanitizer can follow (Qt's own queue is locked inside Qt, where it cannot look).

#include <QObject>
#include <QPointer>

#include "component/HostLoop.h"

class QSocketNotifier;

namespace q5 {

class QtHostLoop final : public com::IHostLoop {
  public:
    // On the UI thread: tasks run on the thread of `context` while context lives.
    explicit QtHostLoop(QObject* context);
    ~QtHostLoop();  // on the UI thread
    QtHostLoop(const QtHostLoop&) = delete;
    QtHostLoop& operator=(const QtHostLoop&) = delete;

    // Thread-safe; after Shutdown (or once the context is gone) tasks are dropped unrun.
    void Post(std::function<void()> task) override;
    void Shutdown();

  private:
    com::PumpableHostLoop queue_;
    QPointer<QSocketNotifier> notifier_;  // a child of the context
};

}  // namespace q5
