/*
 * Ends the process when a check fails, and manages a temporary folder with one file that can be
 * overwritten for each input.
 */
#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace q5::fuzz {

void Require(bool holds, const char* property) {
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

namespace {

// In memory where the system offers it: the readers' safe writes sync every file.
std::filesystem::path ScratchRoot() {
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

}  // namespace

ScratchFile::ScratchFile(std::string_view name) {
    // mkdtemp replaces the six X's in place, so the pattern must be writable and holds the real
    // folder name afterwards.
    std::string pattern = (ScratchRoot() / "q5-fuzz-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "a private scratch folder can be made");
    folder_ = pattern;
    path_ = folder_ + '/' + std::string(name);
}

ScratchFile::~ScratchFile() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void ScratchFile::Write(std::string_view bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in good().
    out.close();
    Require(out.good(), "the scratch file takes the input");
}

}  // namespace q5::fuzz
