// The HTTP layer every provider client shares: one way to call an outside service, one way its
// failures become IntegrationError values, and the few text helpers of provider requests.
//
//   ProviderHttpClient http = build_provider_http_client();
//   auto page = http.get_json({.url = base + "/payments?limit=250", .headers = {bearer}}, "Mollie /payments");
//   if (!page) return fail(std::move(page).error());
//
// Failure rules (the same for every provider): no answer (no connection, TLS, the time limit, an
// answer over the size cap) is Network with the HTTP client's text; a status outside 200..299 is
// Provider "{what} returned {status} {reason}: {body cut to 200 characters}"; a 2xx answer that is
// not JSON is Provider "parse JSON: {parser's message}".
//
// Stateless and thread-safe: every request gets its own connection, nothing is kept between them.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "http_client/http_client.h"
#include "integrations/integration_error.h"
#include "json/value.h"

namespace mendavor::integrations {

// The User-Agent of every provider request.
inline constexpr std::string_view kProviderUserAgent = "Mendavor/0.94.0";
// The whole-exchange time limit of a provider request unless the caller asks for 20 or 30 s.
inline constexpr std::chrono::seconds kProviderTimeLimit{15};
// The largest answer a provider request takes (a page of 250 objects fits many times over).
inline constexpr std::size_t kProviderMaxAnswerBytes = 8 * 1024 * 1024;
// How many characters of an error answer's body a Provider message keeps.
inline constexpr std::size_t kProviderErrorBodyChars = 200;

// The environment switch of a test installation (value "1"): an integration's `mock_base_url`
// moves its provider's base address, and provider requests may reach this machine and its network.
// Without it every provider request is sent with http_client::PeerRule::PublicOnly: its address
// comes from a configuration that users with integration.manage type.
inline constexpr std::string_view kAllowMockBaseUrlVariable = "MENDAVOR_ALLOW_MOCK_BASE_URL";

// A provider's HTTP client: the user agent and the time limit of its requests. Each request opens
// its own connection (no state is shared between requests or threads).
class ProviderHttpClient {
 public:
  explicit ProviderHttpClient(std::chrono::seconds time_limit) : time_limit_(time_limit) {}

  std::chrono::seconds time_limit() const { return time_limit_; }

  // Sends `request` with the User-Agent added. Any status is an answer. Failure: AddressRefused
  // when the address leads inside (see kAllowMockBaseUrlVariable), else Network, with the HTTP
  // client's text (the text never holds a header value, so no credential leaks into it).
  IntegrationResult<http_client::HttpAnswer> send(http_client::HttpRequest request) const;

  // send, then the failure rules: a status outside 200..299 is Provider "{what} returned ...", a
  // body that is not JSON Provider "parse JSON: ...". `what` names the provider and path ("Tink
  // /transactions").
  IntegrationResult<json::Value> send_for_json(http_client::HttpRequest request, std::string_view what) const;

 private:
  std::chrono::seconds time_limit_;
};

// A client whose requests take at most `time_limit` in all (connect, send, wait, read).
ProviderHttpClient build_provider_http_client(std::chrono::seconds time_limit = kProviderTimeLimit);

// `text` with every byte outside A-Z, a-z, 0-9, "-", ".", "_", "~" written as "%" and two
// upper-case hexadecimal digits ("a b/ü" gives "a%20b%2F%C3%BC").
std::string percent_encode(std::string_view text);

// The first `max_chars` characters (Unicode scalar values) of `text` followed by U+2026 when the
// text is longer; otherwise the text unchanged. Ill-formed UTF-8 counts one character per byte
// and is kept as it stands.
std::string truncate_with_ellipsis(std::string_view text, std::size_t max_chars);

// Provider "{what} returned {status} {reason}: {body cut to 200 characters}"; a status without a
// standard reason phrase is written "{status} <unknown status code>".
IntegrationError provider_status_error(std::string_view what, int status, std::string_view body);

// Provider "{what} returned {status} {reason}" without the body, for services whose answer text
// is kept out of error messages.
IntegrationError provider_status_only_error(std::string_view what, int status);

// The JSON of a 2xx body, or Provider "parse JSON: {parser's message}".
IntegrationResult<json::Value> parse_provider_json(std::string_view body);

// The value at a JSON pointer ("/data/id", "~1" and "~0" unescaped, array elements by index), or
// null when the pointer finds nothing. The empty pointer is the value itself.
const json::Value* json_at(const json::Value& value, std::string_view pointer);

// The text at a JSON pointer when it is a string; nothing otherwise.
std::optional<std::string> json_text_at(const json::Value& value, std::string_view pointer);

// The credential `name` when it is a non-empty JSON string; otherwise InvalidCredentials
// "{name} missing".
IntegrationResult<std::string> required_credential(const json::Value& credentials, std::string_view name);

// The configuration's `mock_base_url` when it is a JSON string (also an empty one) and the process
// runs with MENDAVOR_ALLOW_MOCK_BASE_URL=1. Without that switch a string there is ignored with a
// WARN line naming the provider: the address would receive the decrypted credentials, and any user
// who may edit an integration's configuration can type it. Other JSON types are ignored silently.
std::optional<std::string> mock_base_url(const json::Value& config, std::string_view provider_id);

}  // namespace mendavor::integrations
