// What the fuzz targets share: a check that ends the run on a broken property (libFuzzer then
// keeps the input), and a scratch file for the readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace q5::fuzz {

// Aborts with the property's text when it does not hold.
void Require(bool holds, const char* property);

// The input as text, as a reader gets it from a file.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// One file in a private folder of this process, removed with the folder when the run ends.
class ScratchFile {
  public:
    explicit ScratchFile(std::string_view name);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& Path() const { return path_; }
    // Replaces the file's contents by `bytes`.
    void Write(std::string_view bytes) const;

  private:
    std::string folder_;
    std::string path_;
};

}  // namespace q5::fuzz
