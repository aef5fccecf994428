// The standard reason phrases of HTTP status codes (RFC 9110 and the registered extensions), our
// own table: an answer shows these, never a phrase a peer sent or a library chose.
#pragma once

#include <string>
#include <string_view>

namespace mendavor::http_client {

// "Payment Required" for 402; empty for a status without a registered phrase. Thread-safe.
std::string_view reason_phrase(int status);

// The status and its phrase: "402 Payment Required"; "599 <unknown status code>" when the status
// has no phrase.
std::string status_text(int status);

}  // namespace mendavor::http_client
