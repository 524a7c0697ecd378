/*
 * Keeps a baresip process running from a supervisor thread and exchanges JSON messages with it
 * over a socket pair. Supervise loops over RunOnce, which picks an address; RunAt forks the
 * program, Serve reads its messages until it closes, is late or is to stop, and EndAgent reaps it.
 * Send, called from other threads, writes directly when nothing waits and leaves the rest in
 * queued_ for Serve. sendMutex_ guards socket_, queued_ and agent_, waitMutex_ the stop and
 * restart flags. The listener's functions are called on the supervisor thread.
 */
#include "sip/Baresip.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sip/AgentFolder.h"
#include "sip/ControlReader.h"

namespace q5sip {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What q5ctrl says once every module is loaded and commands are taken.
bool IsReadyMessage(const QJsonObject& message) {
    return message.value("event").toBool() && message.value("class").toString() == QLatin1String("q5ctrl") &&
           message.value("type").toString() == QLatin1String("CONTROL_READY");
}

// Cuts to tenths without rounding: 1500 ms gives "1.5 s", 2000 ms "2 s" and 1999 ms "1.9 s".
std::string Seconds(std::chrono::milliseconds duration) {
    const auto tenths = duration.count() / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

// A failure in ExecAgent, before or at the exec, shows here as exit status 127.
std::string WaitStatusText(int status) {
    if (WIFEXITED(status))
        return "baresip exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "baresip was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               ::strsignal(WTERMSIG(status)) + ")";
    return "baresip ended";
}

// The child: only async-signal-safe calls until exec. `control` becomes kControlFd, and nothing
// else of the host (its sockets, its files) is inherited.
// The host's environment with `extra` (NAME=VALUE) over it. Read on the thread that makes the
// agent, as the host may change its environment later (setenv is no thread's friend).
std::vector<std::string> AgentEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view line(*entry);
        // The name keeps its '=', so that PATH= does not match an extra PATHX=. An entry without
        // one gives an empty name (npos + 1 is 0), which matches the first extra, and is left out.
        const std::string_view name = line.substr(0, line.find('=') + 1);
        if (std::none_of(extra.begin(), extra.end(),
                         [name](const std::string& e) { return e.rfind(name, 0) == 0; }))
            environment.emplace_back(line);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

[[noreturn]] void ExecAgent(const BaresipConfig& config, char* const* envp, int control, int in, int log,
                            pid_t parent) {
    // The agent goes with the supervisor even when the host is killed and never runs our destructor.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the host died between fork and prctl, the death signal would never come; a changed parent
    // shows that.
    if (::getppid() != parent)
        ::_exit(127);
    // A control already at kControlFd would keep its close-on-exec flag, as dup2 onto itself
    // changes nothing, and exec would close it. The copy at 10 or above has no such flag and is
    // closed with the rest below.
    const int high = ::fcntl(control, F_DUPFD, 10);  // out of the way of the dup2s below
    if (high < 0 || ::dup2(in, 0) < 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0 ||
        ::dup2(high, kControlFd) < 0)
        ::_exit(127);
    ::close_range(kControlFd + 1, ~0U, 0);
    char* argv[] = {const_cast<char*>(config.program.c_str()), const_cast<char*>("-4"),
                    const_cast<char*>("-f"), const_cast<char*>(config.folder.c_str()), nullptr};
    if (envp)
        ::execve(config.program.c_str(), argv, envp);
    else
        ::execv(config.program.c_str(), argv);
    ::_exit(127);
}

}  // namespace

// The thread starts inside the initialiser list and uses the other members at once, so they must
// be declared before supervisor_. Listener calls can come before the constructor returns.
Baresip::Baresip(BaresipConfig config, Listener listener)
    : config_(std::move(config)),
      listener_(std::move(listener)),
      environment_(config_.environment.empty() ? std::vector<std::string>()
                                               : AgentEnvironment(config_.environment)),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      supervisor_([this] { Supervise(); }) {}

// Must not run inside a listener call, as the supervisor thread would then join itself. Both wakes
// are needed: the condition variable ends a pause between starts, the eventfd ends a poll in
// Serve.
Baresip::~Baresip() {
    Send("quit");
    {
        // stopping_ can be read without the lock, but setting it under the lock keeps the notify
        // from falling between a waiter's check and its sleep.
        std::lock_guard lock(waitMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    WakeSupervisor();
    supervisor_.join();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

// True means the frame was accepted, not that it arrived. It is false before the agent is ready
// and after it has gone.
bool Baresip::Send(const std::string& command, const std::string& params, std::uint64_t* agent) {
    QJsonObject message{{"command", QString::fromStdString(command)},
                        {"token", QString::fromStdString(command)}};
    if (!params.empty())
        message.insert("params", QString::fromStdString(params));
    const std::string frame = Netstring(QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString());
    bool left = false;
    {
        std::lock_guard lock(sendMutex_);
        // A frame is taken whole or refused: with a limit of 1000 bytes and 900 waiting, 100 more
        // fit and 101 do not.
        if (socket_ < 0 || queued_.size() + frame.size() > kMaxQueuedBytes)
            return false;
        // Read under the same lock as socket_, so the number belongs to the very agent that gets
        // the frame.
        if (agent)
            *agent = agent_;
        const bool first = queued_.empty();
        queued_ += frame;
        // Behind earlier frames it waits for the supervisor; else it goes now, as far as it fits.
        if (first && !FlushLocked())
            return false;
        left = first && !queued_.empty();
    }
    // The supervisor may be in a poll that does not watch for room to write; waking it makes it
    // ask for POLLOUT.
    if (left)
        WakeSupervisor();
    return true;
}

// Ends a pause or the wait after giving up, but does not end a running agent: the flag then stays
// set and the next Pause returns at once.
void Baresip::Restart() {
    {
        std::lock_guard lock(waitMutex_);
        restartWanted_ = true;
    }
    wake_.notify_all();
}

// The caller holds sendMutex_. True also covers a full socket with bytes left: of 10000 queued,
// 6000 may go now and 4000 stay for the next POLLOUT. False means that the connection failed and
// the queue was dropped.
bool Baresip::FlushLocked() {
    while (!queued_.empty()) {
        const ssize_t n = ::send(socket_, queued_.data(), queued_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            queued_.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            queued_.clear();  // the connection failed: the reader sees it close
            return false;
        }
    }
    return true;
}

bool Baresip::HasQueued() {
    std::lock_guard lock(sendMutex_);
    return !queued_.empty();
}

// The result can be ignored: a write fails for a full counter only when the eventfd is readable
// already, and that is all the poll needs.
void Baresip::WakeSupervisor() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof(one));
}

// True when a Restart cut the pause short, and the request is used up by that. A stop ends the
// pause too, but gives false unless a restart was also asked for.
bool Baresip::Pause(std::chrono::milliseconds pause) {
    std::unique_lock lock(waitMutex_);
    wake_.wait_for(lock, pause, [this] { return stopping_.load() || restartWanted_; });
    return std::exchange(restartWanted_, false);
}

void Baresip::Log(const std::string& line) const {
    if (listener_.log)
        listener_.log(line);
}

void Baresip::Supervise() {
    int failedStarts = 0;
    while (!stopping_) {
        const Outcome outcome = RunOnce();
        if (stopping_)
            break;
        if (outcome.wasReady) {
            // Only failures in a row count towards giving up; an agent that was ready starts the
            // count afresh.
            failedStarts = 0;
            if (listener_.lost)
                listener_.lost(outcome.why);
            Pause(config_.restartPause);
            continue;
        }
        ++failedStarts;
        // With startAttempts 3, the first two failures are followed by another try and the third
        // gives up.
        const bool retrying = failedStarts < config_.startAttempts;
        Log("baresip did not start: " + outcome.why);
        if (listener_.startFailed)
            listener_.startFailed(outcome.why, retrying);
        if (retrying) {
            // The pause doubles with each failure: 1, 2, 4 times restartPause, up to 1024 times. A
            // Restart in between gives the full number of attempts again.
            if (Pause(config_.restartPause * (1 << std::min(failedStarts - 1, 10))))
                failedStarts = 0;
            continue;
        }
        // Given up: until a Restart (a new login) or the end.
        std::unique_lock lock(waitMutex_);
        wake_.wait(lock, [this] { return stopping_.load() || restartWanted_; });
        restartWanted_ = false;
        failedStarts = 0;
    }
}

Baresip::Outcome Baresip::RunOnce() {
    const ListenChoice choice = ChooseListen(config_);
    if (!choice.listen)
        return {false, choice.note};
    if (!choice.note.empty())
        Log(choice.note);
    Outcome outcome = RunAt(*choice.listen);
    // Another agent's phone starting beside this one took the port after it was found free.
    const std::string freePorts = WithFreePorts(*choice.listen);
    // The cause is recognised by the system's text for a used address, which RunAt takes over from
    // the agent's log. There is one second try, and none when the ports were free ones already.
    if (!outcome.wasReady && config_.anyPortIfTaken && freePorts != *choice.listen &&
        outcome.why.find(std::strerror(EADDRINUSE)) != std::string::npos) {
        Log(*choice.listen + " was taken as baresip started: the phone takes free ports instead");
        outcome = RunAt(freePorts);
    }
    return outcome;
}

Baresip::Outcome Baresip::RunAt(const std::string& listen) {
    // Checked before the fork, since a failed exec in the child could only report a bare exit
    // status.
    if (::access(config_.program.c_str(), X_OK) != 0)
        return {false,
                config_.program + " cannot be run (" + std::strerror(errno) + "): install baresip-core"};
    if (!WriteAgentFolder(config_, listen))
        return {false, "its folder " + config_.folder + " cannot be written"};
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return {false, std::string("no control socket: ") + std::strerror(errno)};
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Truncated at each start, so that LoggedFailure finds only what this attempt said.
    const int log = ::open(AgentLogPath(config_).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Built before the fork: the child of a process with threads must not allocate. The pointers
    // lead into environment_, which has to stay unchanged until the exec.
    std::vector<char*> envp;
    for (const std::string& entry : environment_)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    // The death signal set in ExecAgent follows the thread that forks, so this has to run on the
    // supervisor thread, which lasts as long as the object.
    const pid_t pid = in >= 0 && log >= 0 ? ::fork() : -1;
    if (pid == 0)
        ExecAgent(config_, environment_.empty() ? nullptr : envp.data(), pair[1], in, log, parent);
    // Kept at once, as the closes below may change errno.
    const int forkError = errno;
    // The host must let go of the child's end, or Serve would never see the connection close when
    // the agent dies.
    for (const int fd : {in, log, pair[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
    if (pid < 0) {
        ::close(pair[0]);
        return {false, std::string("baresip cannot be started: ") + std::strerror(forkError)};
    }
    pid_ = pid;
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    Outcome outcome = Serve(pair[0]);
    {
        // Done before the close below, so that Send cannot write to a descriptor number that has
        // meanwhile gone to something else.
        std::lock_guard lock(sendMutex_);
        socket_ = -1;
        queued_.clear();  // meant for the agent that has gone
    }
    ::close(pair[0]);
    // One that closed its control is going by itself; one given up on is ended.
    const std::string ended = EndAgent(outcome.why.empty());
    // An empty cause means that the control just closed, and then the exit status is the
    // explanation.
    if (outcome.why.empty())
        outcome.why = ended;
    if (!outcome.wasReady) {
        if (const std::string failure = LoggedFailure(config_); !failure.empty())
            outcome.why += ": " + failure;
    }
    return outcome;
}

Baresip::Outcome Baresip::Serve(int fd) {
    bool ready = false;
    const Clock::time_point readyBy = Clock::now() + config_.startTimeout;
    ControlReader reader({[&](const QJsonObject& message) { OnMessage(message, fd, &ready); },
                          [this](const std::string& problem) { Log("baresip's control: " + problem); }},
                         config_.codePage);
    char chunk[8192];
    while (!stopping_) {
        int timeout = -1;
        if (!ready) {
            // Rounded up, so that the last 0.4 ms are waited out as 1 ms and do not count as time
            // over.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(readyBy - Clock::now());
            if (left <= 0ms)
                return {false, "no answer on its control within " + Seconds(config_.startTimeout)};
            timeout = static_cast<int>(left.count());
        }
        // POLLOUT is asked for only while bytes wait; an idle socket is nearly always writable and
        // poll would return without pause.
        pollfd watched[] = {{fd, static_cast<short>(POLLIN | (HasQueued() ? POLLOUT : 0)), 0},
                            {wakeFd_, POLLIN, 0}};
        if (::poll(watched, 2, timeout) < 0) {
            if (errno == EINTR)
                continue;
            return {ready, std::string("poll failed: ") + std::strerror(errno)};
        }
        if (watched[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof(count));
        }
        if (watched[0].revents & POLLOUT) {
            std::lock_guard lock(sendMutex_);
            FlushLocked();
        }
        // A hang-up or an error goes on to recv as well, which delivers what is still unread
        // before it reports the end.
        if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return {ready, ""};  // its end closed: what became of it says why
        reader.Feed(chunk, static_cast<size_t>(n));
    }
    // The text is not empty, so RunAt has EndAgent send SIGTERM without first waiting for a
    // voluntary exit.
    return {ready, "stopped"};
}

void Baresip::OnMessage(const QJsonObject& message, int fd, bool* ready) {
    if (!*ready) {
        // Nothing counts before the control says it is ready.
        if (!IsReadyMessage(message))
            return;
        *ready = true;
        std::uint64_t agent = 0;
        {
            // From here on Send is accepted. The lock is released before the listener is called,
            // as its ready function may well call Send, which takes the same lock.
            std::lock_guard lock(sendMutex_);
            socket_ = fd;
            agent = ++agent_;
        }
        if (listener_.ready)
            listener_.ready(agent);
        return;
    }
    if (message.value("event").toBool() && listener_.event)
        listener_.event(message);
    else if (message.value("response").toBool() && listener_.response)
        listener_.response(message);
}

// An agent going by itself gets 20 rounds of 50 ms, 1 s, before SIGTERM; one given up on gets it
// in the first round. Either then has about 2 s more until SIGKILL.
std::string Baresip::EndAgent(bool goingByItself) {
    // Taking the number out first leaves pid_ at -1, so it no longer names a process about to be
    // reaped.
    const pid_t pid = pid_.exchange(-1);
    if (pid <= 0)
        return "baresip ended";
    // Once reaped its number may be another process's: never signal it then.
    int status = 0;
    const int termAt = goingByItself ? 20 : 0;
    for (int i = 0; i < termAt + 40; ++i) {
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid)
            return WaitStatusText(status);
        if (reaped < 0 && errno == ECHILD)
            return "baresip ended";
        if (i == termAt)
            ::kill(pid, SIGTERM);
        std::this_thread::sleep_for(50ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return WaitStatusText(status);
}

}  // namespace q5sip
