// The Unicode character classes the receipt parser and the supplier rules need (on ICU). Callers
// decode UTF-8 with json::next_code_point, so ill-formed UTF-8 counts as U+FFFD, which is neither
// letter nor digit. White space and trimming are core's (core/validation.h). Thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

namespace mendavor::ocr_client {

// Unicode Alphabetic.
bool is_alphabetic(std::uint32_t code_point);
// General category Nd, Nl or No.
bool is_numeric(std::uint32_t code_point);

}  // namespace mendavor::ocr_client
