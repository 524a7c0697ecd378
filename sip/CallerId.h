// Who is on the other end of a call, as the desktop shows them: the number taken from the SIP URI's
// user part in the national form the call centre dials and stores (the screen pop finds the
// customer by it), and the display name as plain text of bounded length. Both come from outside.
#pragma once

#include <string>

namespace q5sip {

struct Party {
    std::string number;  // digits, or kNoNumber
    std::string name;    // UTF-8 without control characters; may be empty
};

// The number of a caller whose URI carries none (no user part, a name, a withheld number).
inline constexpr const char* kNoNumber = "anonymous";
// Longer numbers are no telephone numbers (the E.164 maximum is 15 digits, with prefixes 20).
inline constexpr std::size_t kMaxNumberDigits = 20;
inline constexpr std::size_t kMaxNameCharacters = 64;

// `uri`: sip:, sips: or tel:, as baresip reports the peer. `homeCountry`: the country code the call
// centre is in ("86"); numbers of that country come in national form, others with the "00" prefix.
Party PartyOf(const std::string& uri, const std::string& displayName, const std::string& homeCountry);

// "+86 (139) 1234-5678" -> "13912345678"; "" when the text is no telephone number.
std::string NationalNumber(const std::string& userPart, const std::string& homeCountry);

// A display name as baresip hands it over: quotes and backslash escapes undone, control and
// direction-changing characters dropped, blanks trimmed, at most kMaxNameCharacters.
std::string PlainName(const std::string& displayName);

}  // namespace q5sip
