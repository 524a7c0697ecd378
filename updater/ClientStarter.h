#pragma once

#include <QString>

namespace upgrade {

// Starts the client again once the updater is done with its program file.
class ClientStarter {
  public:
    virtual ~ClientStarter() = default;
    virtual bool start(const QString& programFile) = 0;
};

// Starts the program file where it lies, detached, without arguments, in its own folder.
class DetachedClientStarter : public ClientStarter {
  public:
    bool start(const QString& programFile) override;
};

}  // namespace upgrade
