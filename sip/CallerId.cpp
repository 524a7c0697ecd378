#include "sip/CallerId.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <cctype>

namespace q5sip {

namespace {

// China's numbering plan dials mobile numbers (11 digits, 13x to 19x) without the trunk prefix 0;
// Beijing's area code 10 is the one landline prefix that starts with 1.
constexpr const char* kMobileWithoutTrunkPrefix = "86";
constexpr char kTrunkPrefix = '0';
constexpr const char* kInternationalPrefix = "00";

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool IsDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// %2B -> "+"; a '%' without two hex digits stays as it is (and makes the text no number).
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// RFC 3966's visual separators, and the blanks people type.
std::string WithoutSeparators(const std::string& text) {
    std::string out;
    std::copy_if(text.begin(), text.end(), std::back_inserter(out),
                 [](char c) { return c != '-' && c != '.' && c != '(' && c != ')' && c != ' '; });
    return out;
}

// The user part of sip:/sips: (before '@'), or all of tel:; without parameters or headers. Empty
// when the URI names a host only.
std::string UserPart(const std::string& uri) {
    std::string rest = uri;
    if (!rest.empty() && rest.front() == '<')
        rest = rest.substr(1, rest.find('>') == std::string::npos ? std::string::npos : rest.find('>') - 1);
    std::string lower = rest.substr(0, 5);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (StartsWith(lower, "tel:")) {
        rest = rest.substr(4);
    } else {
        rest = rest.substr(StartsWith(lower, "sips:") ? 5 : StartsWith(lower, "sip:") ? 4 : 0);
        const size_t at = rest.find('@');
        rest = at == std::string::npos ? std::string() : rest.substr(0, at);
    }
    return rest.substr(0, rest.find_first_of(";?"));
}

}  // namespace

std::string NationalNumber(const std::string& userPart, const std::string& homeCountry) {
    const std::string text = WithoutSeparators(PercentDecoded(userPart));
    std::string international;
    if (StartsWith(text, "+"))
        international = text.substr(1);
    else if (StartsWith(text, kInternationalPrefix))
        international = text.substr(2);
    std::string number = text;
    if (!international.empty()) {
        if (!homeCountry.empty() && StartsWith(international, homeCountry)) {
            const std::string significant = international.substr(homeCountry.size());
            const bool mobile = homeCountry == kMobileWithoutTrunkPrefix && significant.size() == 11 &&
                                significant[0] == '1' && significant[1] != '0';
            number = mobile ? significant : kTrunkPrefix + significant;
        } else {
            number = kInternationalPrefix + international;
        }
    }
    return IsDigits(number) && number.size() <= kMaxNumberDigits ? number : std::string();
}

std::string PlainName(const std::string& displayName) {
    std::string text = displayName;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    std::string unescaped;
    for (size_t i = 0; i < text.size(); ++i)
        unescaped += text[i] == '\\' && i + 1 < text.size() ? text[++i] : text[i];
    // Code points, so a cut never splits a character.
    QList<uint> kept;
    for (uint c : QString::fromStdString(unescaped).toUcs4()) {
        const QChar::Category category = QChar::category(static_cast<char32_t>(c));
        if (category != QChar::Other_Control && category != QChar::Other_Format)
            kept.append(c);
    }
    const QList<uint> trimmed =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size())
            .trimmed()
            .toUcs4()
            .mid(0, static_cast<qsizetype>(kMaxNameCharacters));
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(trimmed.constData()), trimmed.size())
        .trimmed()
        .toStdString();
}

Party PartyOf(const std::string& uri, const std::string& displayName, const std::string& homeCountry) {
    const std::string user = UserPart(uri);
    Party party{NationalNumber(user, homeCountry), PlainName(displayName)};
    // A caller known by a name (sip:alice@...) at least shows it.
    if (party.number.empty() && party.name.empty())
        party.name = PlainName(user);
    if (party.number.empty())
        party.number = kNoNumber;
    return party;
}

}  // namespace q5sip
