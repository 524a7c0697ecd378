// Cutting a text to a field width in the CTI server's code page without splitting a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace q5::link {

enum class CodePage {
    SingleByte,  // every byte is a character
    Gbk,         // GBK / GB2312 / GB18030: a byte >= 0x81 starts a 2-byte (or GB18030 4-byte) character
    Utf8,
};

// "GBK", "GB2312", "GB18030", "CP936", "UTF-8", ... (case does not matter); false for an unknown name.
bool ParseCodePage(std::string_view name, CodePage* out);

// Number of bytes of text (up to its NUL) that fit into max bytes without cutting a character apart.
size_t CutLength(CodePage page, const char* text, size_t max);

}  // namespace q5::link
