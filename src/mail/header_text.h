// Text helpers for mail headers: RFC 2047 encoded words and plain header text.
#pragma once

#include <string>
#include <string_view>

namespace mendavor::mail {

// `text` (valid UTF-8) as "=?utf-8?B?...?=" encoded words of at most 64 characters each, cut only
// between characters and joined by CRLF and a blank (a header fold; decoders drop the fold between
// two encoded words, so the text comes back unchanged).
std::string encode_words(std::string_view text);

// True when a header value can stand as it is: printable ASCII and blanks only, no "=?" (which a
// reader would try to decode), and short enough for one header line.
bool is_plain_header_text(std::string_view text);

}  // namespace mendavor::mail
