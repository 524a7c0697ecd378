// Cutting a text to a field width in the CTI server's code page without splitting a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace q5::link {

// A code page iconv knows ("GBK", "GB18030", "BIG5", "SHIFT_JIS", "EUC-KR", "UTF-8", ...); iconv's
// decoder decides where its characters begin, so every code page is cut by the same rule.
class CodePage {
  public:
    CodePage() : name_("GBK") {}
    const std::string& Name() const { return name_; }

    static const CodePage Gbk;
    static const CodePage SingleByte;  // every byte is a character

  private:
    friend bool ParseCodePage(std::string_view name, CodePage* out);
    explicit CodePage(std::string name) : name_(std::move(name)) {}

    std::string name_;
};

// Any name iconv knows (case does not matter); false for an unknown one.
bool ParseCodePage(std::string_view name, CodePage* out);

// Number of bytes of text (up to its NUL) that fit into max bytes without cutting a character apart.
// A byte that starts no character counts as one; a character cut short by the end of the text counts
// with the bytes it has.
size_t CutLength(const CodePage& page, const char* text, size_t max);

}  // namespace q5::link
