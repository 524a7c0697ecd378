// The one code-page service: texts on the CTI wire and in files or web answers that name no charset
// are in a code page iconv knows ("GBK", "GB18030", "BIG5", "SHIFT_JIS", "EUC-KR", "UTF-8", ...);
// automation strings and everything the programs keep are UTF-8.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace q5::base {

inline constexpr const char* kDefaultCodePage = "GBK";

class CodePage {
  public:
    // GBK.
    CodePage();
    // name: an iconv name (case does not matter). An empty name is GBK; an unknown one falls back to
    // GBK and ok() then reports false, so the caller can log it.
    explicit CodePage(std::string_view name);

    const std::string& Name() const;
    bool ok() const { return ok_; }

    // UTF-8 to this code page; a character the code page lacks becomes one '?', and so does each
    // byte that is not valid UTF-8 (the valid characters around it are kept).
    std::string ToWire(std::string_view utf8) const;
    // This code page to UTF-8; each byte that starts no character becomes '?'.
    std::string FromWire(std::string_view wire) const;
    // The same with U+FFFD for each such byte: how a file or an answer is read.
    std::string Decode(std::string_view bytes) const;

    // Number of bytes of text (at most max) that fit without cutting a character apart; iconv's
    // decoder decides where a character begins, so every code page is cut by the same rule. A byte
    // that starts no character counts as one; a character cut short by the end of the text counts
    // with the bytes it has.
    std::size_t CutLength(std::string_view text, std::size_t max) const;
    // The same for a text up to its NUL; 0 for none.
    std::size_t CutLength(const char* text, std::size_t max) const;

    // ASCII reads the same in every code page and in UTF-8: such a text needs no conversion.
    static bool IsAscii(std::string_view text);

  private:
    struct Converters;
    static std::shared_ptr<const Converters> Gbk();

    std::shared_ptr<const Converters> converters_;  // shared by copies; each guards its own state
    bool ok_ = true;
};

// Whether iconv knows the name; false for an empty one.
bool IsKnownCodePage(std::string_view name);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or cut-off sequences).
bool IsValidUtf8(std::string_view bytes);

// Texts that name no charset: files carried over from older workstations (written in the system's
// ANSI code page) and answers of older CRM servers (GBK without a charset). One rule for every
// reader: bytes that are valid UTF-8 are UTF-8, anything else is in codePage (GBK when iconv does
// not know it). A byte the code page cannot read becomes U+FFFD; nothing else is lost.
std::string DecodeLegacyText(std::string_view bytes, std::string_view codePage);

// Bytes in a named charset (an iconv or a web name: "utf-8", "gb2312") as UTF-8 in *utf8; false
// when no converter knows the name.
bool DecodeInCharset(std::string_view bytes, std::string_view charset, std::string* utf8);

}  // namespace q5::base
