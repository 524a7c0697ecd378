#include "base/platform/DiagnosticLogs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>

#include "base/platform/Clock.h"
#include "base/platform/FileLayout.h"

namespace q5::base {

namespace {

std::atomic<bool> g_echo{true};

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ControlFolder() {
    return LogFolder() + "Log2/";
}
std::string LinkFolder() {
    return LogFolder() + "Log3/";
}

// One open-append-close of folder/wordYYYYMMDD.log; a file that cannot be opened loses the line silently.
void AppendLine(const std::string& folder, const char* word, const LocalTime& t, const char* prefix,
                const char* text) {
    char name[64];
    std::snprintf(name, sizeof(name), "%s%04d%02d%02d.log", word, t.year, t.month, t.day);
    // In the agent's XDG folders a log is the agent's alone: its lines hold whole phone numbers.
    const Privacy privacy = AgentFilesPrivacy();
    const int fd =
        ::open((folder + name).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, NewFileMode(privacy));
    if (fd < 0)
        return;
    if (privacy == Privacy::OwnerOnly)
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) {
        ::close(fd);
        return;
    }
    std::fprintf(file, "%s %s\n", prefix, text);
    std::fclose(file);
}

// What the last look at the control log's folder found, for ControlLogOn. Every look (a line written,
// ControlLogEnabled, or the once-a-second look of ControlLogOn) refreshes it, so a program folder that
// changes is seen at the next line the control writes, and within a second at the latest.
class ControlLogSwitch {
  public:
    bool On() {
        if (Ticks() < nextLook_.load(std::memory_order_acquire))
            return on_.load(std::memory_order_relaxed);
        return Look();
    }
    bool Look() { return Found(IsFolder(ControlFolder())); }
    // What a look just found.
    bool Found(bool on) {
        on_.store(on, std::memory_order_relaxed);
        nextLook_.store(Ticks() + kLookEvery, std::memory_order_release);
        return on;
    }

  private:
    static constexpr MonoClock::rep kLookEvery =
        std::chrono::duration_cast<MonoClock::duration>(std::chrono::seconds(1)).count();
    static MonoClock::rep Ticks() { return MonoClock::now().time_since_epoch().count(); }

    std::atomic<bool> on_{false};
    std::atomic<MonoClock::rep> nextLook_{std::numeric_limits<MonoClock::rep>::min()};
};

ControlLogSwitch& Switch() {
    static ControlLogSwitch instance;
    return instance;
}

}  // namespace

bool ControlLogEnabled() {
    return Switch().Look();
}

bool ControlLogOn() {
    return Switch().On();
}

void WriteControlLog(const void* /*owner*/, int16_t level, const char* format, ...) {
    if (level <= 0 || format == nullptr)
        return;
    // The folder first: with the log switched off a call costs one check and no formatting.
    const std::string folder = ControlFolder();
    if (!Switch().Found(IsFolder(folder)))
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LocalTime t = NowLocal();
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "[%02d%02d %02d:%02d:%02d.%03d]", t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    AppendLine(folder, "telvane", t, prefix, text);
}

void WriteLinkLog(const char* text) {
    if (text == nullptr)
        return;
    LocalTime t = NowLocal();
    char prefix[16];
    std::snprintf(prefix, sizeof(prefix), "[%02d:%02d:%02d]", t.hour, t.minute, t.second);
    if (g_echo.load(std::memory_order_relaxed))
        std::printf("%s %s\n", prefix, text);
    const std::string folder = LinkFolder();
    if (IsFolder(folder))
        AppendLine(folder, "sockerr", t, prefix, text);
}

void WriteLinkLogLine(int /*level*/, const char* location, const char* message) {
    char text[2048 + 32];
    std::snprintf(text, sizeof(text), "loc:[%s],msg:[%.2047s]", location != nullptr ? location : "",
                  message != nullptr ? message : "");
    WriteLinkLog(text);
}

void SetLinkLogEcho(bool on) {
    g_echo.store(on);
}

}  // namespace q5::base
