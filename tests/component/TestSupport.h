// Per-test scratch folder and registry, so tests run side by side under ctest -j.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "component/Variant.h"

namespace com {
// Readable variants in test failures.
inline void PrintTo(const Variant& v, std::ostream* out) {
    *out << VarTypeName(v.Type());
    if (v.Type() == VT_I2)
        *out << " " << v.I2();
    if (v.Type() == VT_I4)
        *out << " " << v.I4();
    if (v.Type() == VT_BOOL)
        *out << (v.Bool() ? " true" : " false");
    if (v.Type() == VT_BSTR || v.Type() == (VT_BYREF | VT_BSTR))
        *out << " \"" << v.Bstr() << "\"";
}
}  // namespace com

namespace testsupport {

class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "q5-component-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fixture whose registry is a file in its own temp folder; the machine-wide layer is that
// folder's q5/registry.ini, so a copy of q5 installed on the machine is not seen.
class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registryPath_ = dir_.File("registry.ini");
        setenv("Q5_REGISTRY", registryPath_.c_str(), 1);
        setenv("XDG_CONFIG_DIRS", dir_.Path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("Q5_REGISTRY");
        unsetenv("XDG_CONFIG_DIRS");
    }
    std::string SystemRegistryPath() const { return dir_.File("q5/registry.ini"); }

    TempDir dir_;
    std::string registryPath_;
};

}  // namespace testsupport
