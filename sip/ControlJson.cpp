/*
 * Reads one message's bytes into a QJsonObject by recursive descent. Document starts at the
 * outermost object, Value picks a reader from the next byte, and Object and Array call Value again
 * one level deeper. They all share one cursor, at_, over the caller's bytes. A step that fails
 * returns nullopt and its callers pass that up, so nothing is read again after a failure and the
 * cursor need not be put back. Strings are gathered as bytes and decoded once their closing quote
 * is found.
 */
#include "sip/ControlJson.h"

#include <QByteArray>
#include <QJsonArray>
#include <charconv>
#include <cstdint>

#include "base/text/CodePage.h"

namespace q5sip {

namespace {

// Bounds the recursion and so the stack that input can use up. The outermost object has depth 0,
// so 32 objects or arrays may be nested and the 33rd is refused.
constexpr int kMaxDepth = 32;

// Recursive descent over the bytes; every method leaves `at_` after what it read.
class Parser {
  public:
    // Keeps a view and a reference, not copies: the bytes and the code page must outlive the
    // parser.
    Parser(std::string_view bytes, const QString& codePage) : text_(bytes), codePage_(codePage) {}

    std::optional<QJsonObject> Document() {
        SkipSpace();
        std::optional<QJsonObject> object;
        if (Peek() == '{')
            object = Object(0);
        SkipSpace();
        if (!object || at_ != text_.size())
            return std::nullopt;
        return object;
    }

  private:
    // The end of the input reads as '\0'. A real zero byte looks the same, but neither begins a
    // value: Value hands both to Number, which finds no digit and fails.
    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    bool Take(char c) {
        if (at_ >= text_.size() || text_[at_] != c)
            return false;
        ++at_;
        return true;
    }
    // Does not look at what follows the word: after "truex" the caller finds neither a comma nor a
    // closing bracket at the 'x' and fails there.
    bool TakeWord(std::string_view word) {
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }
    void SkipSpace() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    std::optional<QJsonValue> Value(int depth) {
        SkipSpace();
        switch (Peek()) {
            case '{':
                if (auto object = Object(depth))
                    return QJsonValue(*object);
                return std::nullopt;
            case '[':
                if (auto array = Array(depth))
                    return QJsonValue(*array);
                return std::nullopt;
            case '"':
                if (auto text = String())
                    return QJsonValue(*text);
                return std::nullopt;
            case 't':
                return TakeWord("true") ? std::optional(QJsonValue(true)) : std::nullopt;
            case 'f':
                return TakeWord("false") ? std::optional(QJsonValue(false)) : std::nullopt;
            case 'n':
                return TakeWord("null") ? std::optional(QJsonValue(QJsonValue::Null)) : std::nullopt;
            default:
                return Number();
        }
    }

    // A member must follow each comma, so {"a":1,} fails when String meets '}' instead of a quote.
    // When a key comes twice the later value stays, as insert replaces.
    std::optional<QJsonObject> Object(int depth) {
        if (depth >= kMaxDepth || !Take('{'))
            return std::nullopt;
        QJsonObject object;
        SkipSpace();
        if (Take('}'))
            return object;
        do {
            SkipSpace();
            std::optional<QString> key = String();
            SkipSpace();
            if (!key || !Take(':'))
                return std::nullopt;
            std::optional<QJsonValue> value = Value(depth + 1);
            if (!value)
                return std::nullopt;
            object.insert(*key, *value);
            SkipSpace();
        } while (Take(','));
        return Take('}') ? std::optional(object) : std::nullopt;
    }

    // As in Object, a comma must be followed by a value: in [1,] Value hands the ']' to Number,
    // which fails.
    std::optional<QJsonArray> Array(int depth) {
        if (depth >= kMaxDepth || !Take('['))
            return std::nullopt;
        QJsonArray array;
        SkipSpace();
        if (Take(']'))
            return array;
        do {
            std::optional<QJsonValue> value = Value(depth + 1);
            if (!value)
                return std::nullopt;
            array.append(*value);
            SkipSpace();
        } while (Take(','));
        return Take(']') ? std::optional(array) : std::nullopt;
    }

    // The string's bytes with its escapes undone, decoded by the legacy rule.
    std::optional<QString> String() {
        if (!Take('"'))
            return std::nullopt;
        QByteArray bytes;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"')
                return QString::fromStdString(q5::base::DecodeLegacyText(
                    std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                    codePage_.toStdString()));
            // JSON wants control characters escaped. Without the cast, bytes from 0x80 up would be
            // negative where char is signed, and text beyond ASCII would be refused here.
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt;
            if (c != '\\') {
                bytes.append(c);
            } else if (!Escape(&bytes)) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    bool Escape(QByteArray* bytes) {
        if (at_ >= text_.size())
            return false;
        const char c = text_[at_++];
        // The two strings run in parallel: the letter's place in the first is the place of its
        // meaning in the second. 'n' is at index 5 of kPlain, and kMeant[5] is the line feed.
        // Change them together.
        constexpr std::string_view kPlain = "\"\\/bfnrt";
        constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
        if (const size_t i = kPlain.find(c); i != std::string_view::npos) {
            bytes->append(kMeant[i]);
            return true;
        }
        if (c != 'u')
            return false;
        std::optional<char32_t> unit = Hex4();
        if (!unit)
            return false;
        char32_t code = *unit;
        // A surrogate pair is one character; a lone half is none.
        if (code >= 0xD800 && code <= 0xDBFF && TakeWord("\\u")) {
            const std::optional<char32_t> low = Hex4();
            if (!low)
                return false;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. If the second escape is no low half, the two together become one
            // replacement character.
            code = *low >= 0xDC00 && *low <= 0xDFFF ? 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00)
                                                    : 0xFFFD;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        bytes->append(QString::fromUcs4(&code, 1).toUtf8());
        return true;
    }

    std::optional<char32_t> Hex4() {
        // at_ never passes the end of the text, so this subtraction cannot wrap around.
        if (text_.size() - at_ < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        const char* first = text_.data() + at_;
        const auto [end, error] = std::from_chars(first, first + 4, value, 16);
        // from_chars stops without an error at the first byte that is no hex digit: "12G4" would
        // give 0x12. Only the check of `end` makes all four digits compulsory.
        if (error != std::errc() || end != first + 4)
            return std::nullopt;
        at_ += 4;
        return static_cast<char32_t>(value);
    }

    // JSON's number: -?int frac? exp?; integers that fit stay integers.
    std::optional<QJsonValue> Number() {
        const size_t start = at_;
        Take('-');
        if (!Digits())
            return std::nullopt;
        bool integral = true;
        if (Take('.')) {
            integral = false;
            if (!Digits())
                return std::nullopt;
        }
        if (Take('e') || Take('E')) {
            integral = false;
            if (!Take('+'))
                Take('-');
            if (!Digits())
                return std::nullopt;
        }
        const std::string_view number = text_.substr(start, at_ - start);
        // An integer beyond 64 bits, such as 9223372036854775808, fails here as out of range and
        // is read as a double below, losing precision but not the message.
        if (integral) {
            std::int64_t value = 0;
            if (const auto [end, error] =
                    std::from_chars(number.data(), number.data() + number.size(), value);
                error == std::errc() && end == number.data() + number.size())
                return QJsonValue(static_cast<qint64>(value));
        }
        double value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // A number too large or too small for a double does not cost the whole message: from_chars
        // leaves `value` untouched, so it stays 0.
        if (error != std::errc() && error != std::errc::result_out_of_range)
            return std::nullopt;
        return QJsonValue(value);
    }

    // False when there is no digit at all, which is what refuses "-", "1." and "1e".
    bool Digits() {
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        return at_ > start;
    }

    std::string_view text_;
    const QString& codePage_;
    size_t at_ = 0;
};

}  // namespace

std::optional<QJsonObject> ReadControlObject(std::string_view bytes, const QString& codePage) {
    return Parser(bytes, codePage).Document();
}

}  // namespace q5sip
