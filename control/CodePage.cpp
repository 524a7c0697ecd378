#include "control/CodePage.h"

#include "link/TextCut.h"

#include <algorithm>
#include <cerrno>

namespace telvane {

namespace {

const iconv_t kBadCd = reinterpret_cast<iconv_t>(-1);

// Bytes of the well-formed UTF-8 character at the start of `s`, or 0 when its first byte starts
// none (a stray continuation byte, an overlong form, a surrogate, a cut-off sequence).
std::size_t WellFormedUtf8Length(const unsigned char* s, std::size_t left) {
    const unsigned char lead = s[0];
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (length == 0 || left < length || s[1] < low || s[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (s[i] < 0x80 || s[i] > 0xBF)
            return 0;
    }
    return length;
}

// Bytes a failed conversion steps over for its one '?': a whole character the code page lacks,
// or one byte that starts no character, so the valid text after it is kept.
std::size_t SkippedBytes(const char* at, std::size_t left, bool fromUtf8) {
    if (!fromUtf8)
        return 1;
    return std::max<std::size_t>(1, WellFormedUtf8Length(reinterpret_cast<const unsigned char*>(at), left));
}

void CloseIfOpen(iconv_t cd) {
    if (cd != kBadCd)
        iconv_close(cd);
}

}  // namespace

CodePage::CodePage(std::string name) : name_(std::move(name)) {
    if (name_.empty())
        name_ = "GBK";
    toWire_ = iconv_open(name_.c_str(), "UTF-8");
    fromWire_ = iconv_open("UTF-8", name_.c_str());
    if (toWire_ == kBadCd || fromWire_ == kBadCd) {
        CloseIfOpen(toWire_);
        CloseIfOpen(fromWire_);
        ok_ = false;
        name_ = "GBK";
        toWire_ = iconv_open("GBK", "UTF-8");
        fromWire_ = iconv_open("UTF-8", "GBK");
    }
    if (!q5::link::ParseCodePage(name_, &cutRule_))
        cutRule_ = q5::link::CodePage::SingleByte;
}

CodePage::~CodePage() {
    CloseIfOpen(toWire_);
    CloseIfOpen(fromWire_);
}

std::string CodePage::ToWire(std::string_view utf8) const {
    if (IsAscii(utf8))
        return std::string(utf8);
    return Convert(toWire_, toLock_, utf8, true);
}

bool CodePage::IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string CodePage::FromWire(std::string_view wire) const {
    if (IsAscii(wire))
        return std::string(wire);
    return Convert(fromWire_, fromLock_, wire, false);
}

std::string CodePage::Convert(iconv_t cd, std::mutex& lock, std::string_view in, bool fromUtf8) {
    std::string out;
    if (cd == kBadCd)
        return out;
    std::lock_guard guard(lock);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[256];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, dst);
        if (rc != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // Invalid, unconvertible or cut-off character: mark it and go on after it.
        out.push_back('?');
        const std::size_t skip = SkippedBytes(src, srcLeft, fromUtf8);
        src += skip;
        srcLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, dst);
    return out;
}

std::size_t CodePage::CutLength(std::string_view wire, std::size_t maxBytes) const {
    const std::string text(wire);  // the link's rule reads up to a NUL
    return q5::link::CutLength(cutRule_, text.c_str(), maxBytes);
}

}  // namespace telvane
