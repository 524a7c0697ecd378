#pragma once
// A temporary program folder that is also the home of the class registry: sets Q5_PROGRAM_DIR and
// Q5_REGISTRY for this process and removes the folder when it goes.

#include <filesystem>
#include <string>

namespace q5::sim {

class TempProgramFolder {
  public:
    // prefix: the start of the folder's name under the temp directory.
    explicit TempProgramFolder(const std::string& prefix);
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void WriteFile(const std::string& name, const std::string& text) const;
    std::string ReadFile(const std::string& name) const;
    // Creates Log2/ so the control log is written.
    void EnableControlLog() const;
    // The control log of today, empty when there is none.
    std::string ControlLog() const;

  private:
    std::filesystem::path path_;
};

}  // namespace q5::sim
