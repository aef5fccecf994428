// HTTP dates (RFC 9110 IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT"), for `date`,
// `last-modified` and `if-modified-since`.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace mendavor::http {

// The IMF-fixdate of `time`, cut to the second.
std::string format_http_date(std::chrono::system_clock::time_point time);

// format_http_date(time), formatted again only when the second differs from the calling thread's
// last one: for the `date` of every answer.
const std::string& http_date_of(std::chrono::system_clock::time_point time);

// The instant of an IMF-fixdate text, or nullopt for anything else (the two obsolete forms
// included: a conditional request with such a date is then answered in full, which is safe).
std::optional<std::chrono::sys_seconds> parse_http_date(std::string_view text);

}  // namespace mendavor::http
