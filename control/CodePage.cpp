#include "control/CodePage.h"

#include "link/TextCut.h"

#include <algorithm>
#include <cerrno>

namespace telvane {

namespace {

const iconv_t kBadCd = reinterpret_cast<iconv_t>(-1);

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

CodePage::CodePage(std::string name) : name_(std::move(name)) {
    if (name_.empty())
        name_ = "GBK";
    toWire_ = iconv_open(name_.c_str(), "UTF-8");
    fromWire_ = iconv_open("UTF-8", name_.c_str());
    if (toWire_ == kBadCd || fromWire_ == kBadCd) {
        if (toWire_ != kBadCd)
            iconv_close(toWire_);
        if (fromWire_ != kBadCd)
            iconv_close(fromWire_);
        ok_ = false;
        name_ = "GBK";
        toWire_ = iconv_open("GBK", "UTF-8");
        fromWire_ = iconv_open("UTF-8", "GBK");
    }
    if (!q5::link::ParseCodePage(name_, &cutRule_))
        cutRule_ = q5::link::CodePage::SingleByte;
}

CodePage::~CodePage() {
    if (toWire_ != kBadCd)
        iconv_close(toWire_);
    if (fromWire_ != kBadCd)
        iconv_close(fromWire_);
}

std::string CodePage::ToWire(std::string_view utf8) const {
    if (IsAscii(utf8) || cutRule_ == q5::link::CodePage::Utf8)
        return std::string(utf8);
    return Convert(toWire_, toLock_, utf8);
}

std::string CodePage::FromWire(std::string_view wire) const {
    if (IsAscii(wire))
        return std::string(wire);
    return Convert(fromWire_, fromLock_, wire);
}

std::string CodePage::Convert(iconv_t cd, std::mutex& lock, std::string_view in) {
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
        // Invalid or cut-off sequence: mark it and go on with the next byte.
        out.push_back('?');
        ++src;
        --srcLeft;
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
