// Small text helpers the statement readers share: trimming, prefix tests and the "," to "."
// turn of bank amounts.
#pragma once

#include <string>
#include <string_view>

namespace mendavor::bank {

// Trims ASCII white space (space, tab, CR, LF, VT, FF) from both ends.
std::string_view trim_ascii(std::string_view text);
// Trims ASCII white space and the Unicode white space characters U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000 (UTF-8 encoded) from both ends.
std::string_view trim_unicode(std::string_view text);
// `text` with every "," replaced by ".".
std::string comma_to_point(std::string_view text);

}  // namespace mendavor::bank
