// The Unicode character classes the receipt parser and the supplier rules need (on ICU), over
// UTF-8 text. Ill-formed UTF-8 counts as U+FFFD, which is neither space, letter nor digit.
// Thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

namespace mendavor::ocr_client {

// Unicode White_Space.
bool is_white_space(std::uint32_t code_point);
// Unicode Alphabetic.
bool is_alphabetic(std::uint32_t code_point);
// General category Nd, Nl or No.
bool is_numeric(std::uint32_t code_point);

// `text` without the white space at both ends (a view into `text`).
std::string_view trim_white_space(std::string_view text);

}  // namespace mendavor::ocr_client
