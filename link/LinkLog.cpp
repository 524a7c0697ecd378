#include "link/LinkLog.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "link/platform/Clock.h"
#include "link/platform/FileLayout.h"

namespace q5::link {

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
    FILE* file = std::fopen((folder + name).c_str(), "a");
    if (file == nullptr)
        return;
    std::fprintf(file, "%s %s\n", prefix, text);
    std::fclose(file);
}

// What the last look at the control log's folder found, for ControlLogOn.
class ControlLogSwitch {
  public:
    bool On() {
        const char* forced = std::getenv("Q5_PROGRAM_DIR");
        const auto now = MonoClock::now();
        std::lock_guard<std::mutex> guard(lock_);
        if (now < nextLook_ && programDir_ == (forced != nullptr ? forced : ""))
            return on_;
        return LookLocked(forced, now);
    }
    bool Look() {
        const char* forced = std::getenv("Q5_PROGRAM_DIR");
        std::lock_guard<std::mutex> guard(lock_);
        return LookLocked(forced, MonoClock::now());
    }

  private:
    bool LookLocked(const char* forced, MonoClock::time_point now) {
        programDir_ = forced != nullptr ? forced : "";
        on_ = IsFolder(ControlFolder());
        nextLook_ = now + std::chrono::seconds(1);
        return on_;
    }

    std::mutex lock_;
    std::string programDir_;  // Q5_PROGRAM_DIR as it was at the last look
    bool on_ = false;
    MonoClock::time_point nextLook_{};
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
    if (!IsFolder(folder))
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

}  // namespace q5::link
