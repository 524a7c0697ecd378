#pragma once
// Conversion between automation strings (UTF-8) and the CTI server's code page.

#include <iconv.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "link/TextCut.h"

namespace telvane {

class CodePage {
  public:
    // name: an iconv code page name such as "GBK", "GB18030" or "UTF-8". An unknown name falls
    // back to GBK; ok() then reports false so the caller can log it.
    explicit CodePage(std::string name = "GBK");
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    const std::string& name() const { return name_; }
    bool ok() const { return ok_; }

    // UTF-8 to the server's code page; a character the code page lacks becomes one '?', and so
    // does each byte that is not valid UTF-8 (the valid characters around it are kept).
    std::string ToWire(std::string_view utf8) const;
    // Server's code page to UTF-8; a byte sequence that is not valid becomes '?'.
    std::string FromWire(std::string_view wire) const;
    // ASCII reads the same in every code page and in UTF-8: such a text needs no conversion.
    static bool IsAscii(std::string_view text);

    // Length of the longest prefix of `wire` of at most maxBytes that ends on a character boundary.
    std::size_t CutLength(std::string_view wire, std::size_t maxBytes) const;

  private:
    static std::string Convert(iconv_t cd, std::mutex& lock, std::string_view in, bool fromUtf8);

    std::string name_;
    bool ok_ = true;
    q5::link::CodePage cutRule_ = q5::link::CodePage::Gbk;
    iconv_t toWire_ = reinterpret_cast<iconv_t>(-1);
    iconv_t fromWire_ = reinterpret_cast<iconv_t>(-1);
    mutable std::mutex toLock_;
    mutable std::mutex fromLock_;
};

}  // namespace telvane
