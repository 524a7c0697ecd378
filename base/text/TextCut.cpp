// Cutting a text to a field width in its code page without splitting a character.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/text/CodePage.h"

namespace q5::base {

namespace {

const iconv_t kBadCd = reinterpret_cast<iconv_t>(-1);

// Longer than the longest character of any code page iconv decodes (GB18030 and UTF-8 have four).
constexpr size_t kLongestCharacter = 8;

// An iconv decoder of one code page, for one cut; iconv state is not shared between threads.
class Decoder {
  public:
    explicit Decoder(const std::string& name) : cd_(iconv_open("UTF-32LE", name.c_str())) {}
    ~Decoder() {
        if (cd_ != kBadCd)
            iconv_close(cd_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool ok() const { return cd_ != kBadCd; }

    // Bytes of the character at `at`: the fewest bytes that decode completely.
    size_t CharacterLength(const char* at, size_t left) {
        const size_t longest = std::min(left, kLongestCharacter);
        for (size_t n = 1; n <= longest; ++n) {
            switch (Decode(at, n)) {
                case Outcome::Whole:
                    return n;
                case Outcome::Invalid:
                    return 1;
                case Outcome::Incomplete:
                    break;
            }
        }
        return longest == left ? left : 1;
    }

  private:
    enum class Outcome { Whole, Incomplete, Invalid };

    Outcome Decode(const char* at, size_t n) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(at);
        size_t inLeft = n;
        char out[8 * kLongestCharacter];
        char* outAt = out;
        size_t outLeft = sizeof out;
        if (iconv(cd_, &in, &inLeft, &outAt, &outLeft) != static_cast<size_t>(-1) && inLeft == 0)
            return Outcome::Whole;
        return errno == EINVAL ? Outcome::Incomplete : Outcome::Invalid;
    }

    iconv_t cd_;
};

}  // namespace

size_t CodePage::CutLength(std::string_view text, size_t max) const {
    // Enough to see the whole character that crosses max.
    const size_t end = std::min(text.size(), max + kLongestCharacter);
    // Below 0x80 every byte that starts a text is a character of its own: no decoder needed.
    if (IsAscii(text.substr(0, std::min(end, max))))
        return std::min(end, max);
    Decoder decoder(Name());
    if (!decoder.ok())
        return std::min(end, max);
    size_t used = 0;
    while (used < end) {
        const size_t length = decoder.CharacterLength(text.data() + used, end - used);
        if (used + length > max)
            break;
        used += length;
    }
    return used;
}

size_t CodePage::CutLength(const char* text, size_t max) const {
    if (text == nullptr)
        return 0;
    return CutLength(std::string_view(text, strnlen(text, max + kLongestCharacter)), max);
}

}  // namespace q5::base
