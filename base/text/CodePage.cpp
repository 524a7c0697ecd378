/*
 * Converts text between UTF-8 and a code page through iconv, and turns bytes of uncertain or named
 * charset into UTF-8. Text that is pure ASCII is returned as it came; other text goes through
 * Converters::Convert, under the lock of its direction. Convert does not stop at a bad character
 * but writes the mark its caller passed and goes on, so failures show up in the text, not as an
 * error. A name that iconv cannot open both ways leaves the object working on the GBK converters,
 * and ok() is then the sign of it. The UTF-8 check and the skip after a failed character share
 * WellFormedUtf8Length.
 */
#include "base/text/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace q5::base {

namespace {

const iconv_t kBadCd = reinterpret_cast<iconv_t>(-1);
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Bytes of the well-formed UTF-8 character at the start of `s`, or 0 when its first byte starts
// none (a stray continuation byte, an overlong form, a surrogate, a cut-off sequence).
std::size_t WellFormedUtf8Length(const unsigned char* s, std::size_t left) {
    const unsigned char lead = s[0];
    if (lead < 0x80)
        return 1;
    // Stays 0 for leads 0x80 to 0xC1 and 0xF5 to 0xFF, which start no character.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 followed by less than A0 would be an overlong form of a value below U+0800; ED
        // followed by more than 9F would be a surrogate, from U+D800 on.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 90 begins at U+10000, the first value that needs four bytes; F4 8F ends at U+10FFFF,
        // the last one there is.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // The test of left comes before s[1] is read, so a lead byte at the very end is not read past.
    if (length == 0 || left < length || s[1] < low || s[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (s[i] < 0x80 || s[i] > 0xBF)
            return 0;
    }
    return length;
}

// Web pages label GBK text "gb2312" (browsers read both as GBK); iconv's GB2312 would refuse the
// GBK-only characters.
std::string CharsetCodePage(std::string_view charset) {
    while (!charset.empty() && (charset.front() == ' ' || charset.front() == '\t'))
        charset.remove_prefix(1);
    while (!charset.empty() && (charset.back() == ' ' || charset.back() == '\t'))
        charset.remove_suffix(1);
    std::string lower(charset);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        // Written out rather than tolower, so that the locale has no say.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    if (lower == "gb2312" || lower == "x-gbk" || lower == "gbk")
        return kDefaultCodePage;
    return std::string(charset);
}

}  // namespace

// One converter each way, opened once; iconv's state is not shared between threads, so each has
// its lock.
struct CodePage::Converters {
    explicit Converters(std::string pageName)
        : name(std::move(pageName)),
          toWire(iconv_open(name.c_str(), "UTF-8")),
          fromWire(iconv_open("UTF-8", name.c_str())) {}
    ~Converters() {
        for (iconv_t cd : {toWire, fromWire}) {
            if (cd != kBadCd)
                iconv_close(cd);
        }
    }
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;

    bool ok() const { return toWire != kBadCd && fromWire != kBadCd; }

    // The whole text through cd; a character that cannot be converted is replaced and the
    // conversion goes on after it: after the whole character from UTF-8, after one byte otherwise.
    std::string Convert(iconv_t cd, std::mutex& lock, std::string_view in, std::string_view replacement,
                        bool fromUtf8) const;

    // Must stay declared before the two handles: members are initialised in this order, and both
    // iconv_open calls read name.
    const std::string name;
    const iconv_t toWire;
    const iconv_t fromWire;
    mutable std::mutex toLock;
    mutable std::mutex fromLock;
};

std::string CodePage::Converters::Convert(iconv_t cd, std::mutex& lock, std::string_view in,
                                          std::string_view replacement, bool fromUtf8) const {
    std::string out;
    std::lock_guard guard(lock);
    // The handle outlives the call, so any shift state left by an earlier text is cleared first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[256];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, dst);
        // E2BIG only means that the 256 bytes are full: src has moved on, and the next round
        // continues from there.
        if (rc != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        // Invalid, unconvertible or cut-off character: mark it and go on after it.
        out.append(replacement);
        // An emoji such as F0 9F 98 80, which GBK lacks, skips 4 bytes and leaves one mark. A
        // malformed byte has length 0, and the max makes that 1, without which the loop would
        // never end.
        const std::size_t skip =
            fromUtf8 ? std::max<std::size_t>(
                           1, WellFormedUtf8Length(reinterpret_cast<const unsigned char*>(src), srcLeft))
                     : 1;
        src += skip;
        srcLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    // A code page with shift states may need closing bytes to return to its initial state; this
    // call writes them.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, dst);
    return out;
}

std::shared_ptr<const CodePage::Converters> CodePage::Gbk() {
    // Opened at the first use and then shared by every page that is GBK by default or by fallback.
    static const auto gbk = std::make_shared<const Converters>(kDefaultCodePage);
    return gbk;
}

CodePage::CodePage() : converters_(Gbk()) {}

CodePage::CodePage(std::string_view name) {
    if (name.empty()) {
        converters_ = Gbk();
        return;
    }
    auto named = std::make_shared<const Converters>(std::string(name));
    ok_ = named->ok();
    // After a fallback Name() therefore gives GBK, not the name asked for.
    converters_ = ok_ ? std::move(named) : Gbk();
}

const std::string& CodePage::Name() const {
    return converters_->name;
}

bool CodePage::IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string CodePage::ToWire(std::string_view utf8) const {
    if (IsAscii(utf8))
        return std::string(utf8);
    return converters_->Convert(converters_->toWire, converters_->toLock, utf8, "?", true);
}

std::string CodePage::FromWire(std::string_view wire) const {
    if (IsAscii(wire))
        return std::string(wire);
    return converters_->Convert(converters_->fromWire, converters_->fromLock, wire, "?", false);
}

std::string CodePage::Decode(std::string_view bytes) const {
    if (IsAscii(bytes))
        return std::string(bytes);
    return converters_->Convert(converters_->fromWire, converters_->fromLock, bytes, kReplacementCharacter,
                                false);
}

bool IsKnownCodePage(std::string_view name) {
    return !name.empty() && CodePage(name).ok();
}

bool IsValidUtf8(std::string_view bytes) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        const std::size_t length = WellFormedUtf8Length(at, left);
        if (length == 0)
            return false;
        at += length;
        left -= length;
    }
    return true;
}

std::string DecodeLegacyText(std::string_view bytes, std::string_view codePage) {
    // UTF-8 is tried first because text in another code page seldom passes: GBK C4 E3 fails, as E3
    // cannot follow C4, and so goes to the code page.
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return CodePage(CharsetCodePage(codePage)).Decode(bytes);
}

bool DecodeInCharset(std::string_view bytes, std::string_view charset, std::string* utf8) {
    if (charset.empty())
        return false;
    const CodePage page(CharsetCodePage(charset));
    // Without this test the fallback would read the bytes as GBK under a wrong name; on false
    // *utf8 is left untouched.
    if (!page.ok())
        return false;
    *utf8 = page.Decode(bytes);
    return true;
}

}  // namespace q5::base
