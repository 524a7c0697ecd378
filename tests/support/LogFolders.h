// A program folder per test with the two log folders, and what the logs hold.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/platform/DiagnosticLogs.h"
#include "sim/host/TempProgramFolder.h"

namespace q5::test {

// A fresh program folder (Q5_PROGRAM_DIR) with Log2/ and Log3/ unless told otherwise.
class ProgramDir {
  public:
    explicit ProgramDir(bool withLogFolders = true) {
        if (withLogFolders) {
            mkdir((path_ + "/Log2").c_str(), 0755);
            mkdir((path_ + "/Log3").c_str(), 0755);
        }
        base::SetLinkLogEcho(false);
    }
    ~ProgramDir() { unsetenv("Q5_PROGRAM_DIR"); }
    const std::string& Path() const { return path_; }

    // Every line of every file in a log folder ("Log2" / "Log3"), in file-name order.
    std::vector<std::string> Lines(const std::string& folder) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path_ + "/" + folder, ec))
            names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> lines;
        for (const auto& name : names) {
            std::ifstream in(name);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::string> Files(const std::string& folder) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path_ + "/" + folder, ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Lines of the link log that contain text.
    size_t CountLinkLines(const std::string& text) const {
        size_t n = 0;
        for (const auto& line : Lines("Log3"))
            n += line.find(text) != std::string::npos;
        return n;
    }

  private:
    q5::sim::TempProgramFolder folder_{"q5-logs"};
    const std::string path_ = folder_.path().string();
};

}  // namespace q5::test
