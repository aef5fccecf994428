// Account numbers in a bank's free text: whether a text is an IBAN (ISO 13616: country code, check
// digits, the national number; the whole mod 97 is 1), and the IBANs a text names. The check
// digits keep other codes of the same shape (a creditor identifier, a reference) from counting.
#pragma once

#include <optional>
#include <string_view>

namespace mendavor::bank {

// True for an IBAN as banks write it in their statements: two capitals, two digits, 11 to 30
// capitals and digits, without spaces, whose check digits hold. Pure.
bool is_iban(std::string_view text);

// The one IBAN `text` names, as a word of its own (between characters that are not letters or
// digits), when every IBAN it names is that one; nothing when it names none or two different
// ones. A view into `text`. Pure.
std::optional<std::string_view> only_iban_in(std::string_view text);

}  // namespace mendavor::bank
