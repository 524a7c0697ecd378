#pragma once

#include <sys/types.h>

#include <QString>
#include <chrono>
#include <vector>

namespace upgrade {

// Ends the running clients before their program file is replaced.
class ClientEnder {
  public:
    virtual ~ClientEnder() = default;
    virtual void endClients(const QString& programFile) = 0;
};

// The processes of the current user whose program is exactly programFile (also when that file
// has been replaced since they started), found through /proc. Never the calling process.
std::vector<pid_t> findClientProcesses(const QString& programFile);

// Asks each client to end (SIGTERM), waits up to `grace` for it, then kills what is left.
// Processes of other users are never signalled.
class ProcClientEnder : public ClientEnder {
  public:
    explicit ProcClientEnder(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    void endClients(const QString& programFile) override;

  private:
    std::chrono::milliseconds grace_;
};

}  // namespace upgrade
