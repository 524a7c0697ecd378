#include "link/TextCut.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace q5::link {

namespace {

std::string Normalised(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '-' || c == '_')
            continue;
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Length of the character that starts at text[i] (bytes up to the NUL are available from i to end).
size_t CharLength(CodePage page, const unsigned char* text, size_t i, size_t end) {
    unsigned char lead = text[i];
    switch (page) {
        case CodePage::SingleByte:
            return 1;
        case CodePage::Gbk:
            if (lead < 0x81)
                return 1;
            // GB18030 four-byte form: lead, digit, lead, digit.
            if (i + 1 < end && text[i + 1] >= 0x30 && text[i + 1] <= 0x39)
                return 4;
            return 2;
        case CodePage::Utf8:
            if (lead < 0xC0)
                return 1;
            if (lead < 0xE0)
                return 2;
            if (lead < 0xF0)
                return 3;
            return 4;
    }
    return 1;
}

}  // namespace

bool ParseCodePage(std::string_view name, CodePage* out) {
    const std::string n = Normalised(name);
    CodePage page;
    if (n == "GBK" || n == "GB2312" || n == "GB18030" || n == "CP936" || n == "EUCCN") {
        page = CodePage::Gbk;
    } else if (n == "UTF8") {
        page = CodePage::Utf8;
    } else if (n == "ASCII" || n == "USASCII" || n == "ISO88591" || n == "LATIN1" || n == "CP1252" ||
               n == "WINDOWS1252") {
        page = CodePage::SingleByte;
    } else {
        return false;
    }
    if (out != nullptr)
        *out = page;
    return true;
}

size_t CutLength(CodePage page, const char* text, size_t max) {
    if (text == nullptr)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t end = 0;
    while (end < max + 4 && bytes[end] != 0)
        ++end;  // enough to see the character that crosses max
    size_t used = 0;
    while (used < end) {
        // A character cut short by the end of the text counts with the bytes it has.
        size_t len = std::min(CharLength(page, bytes, used, end), end - used);
        if (used + len > max)
            break;
        used += len;
    }
    return used;
}

}  // namespace q5::link
