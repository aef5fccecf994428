// The provider HTTP layer.
#include "integrations/provider_http.h"

#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "core/log.h"
#include "http_client/reason_phrase.h"
#include "json/json.h"
#include "json/utf8.h"
#include "totp/otpauth_uri.h"

namespace mendavor::integrations {

namespace {

// MENDAVOR_ALLOW_MOCK_BASE_URL=1: a test installation, whose providers are stubs on this machine.
bool test_peers_allowed() {
  // The variable is read anew on every call. Only the exact text "1" switches it on; "true", "01"
  // or an empty value does not. The std::string is there because getenv needs a terminated string,
  // which a string_view does not promise.
  const char* allowed = std::getenv(std::string(kAllowMockBaseUrlVariable).c_str());
  return allowed != nullptr && std::string_view(allowed) == "1";
}

}  // namespace

IntegrationResult<http_client::HttpAnswer> ProviderHttpClient::send(http_client::HttpRequest request) const {
  request.headers.emplace_back("User-Agent", std::string(kProviderUserAgent));
  // A provider's address comes from its configuration, which users with integration.manage type.
  request.peers = test_peers_allowed() ? http_client::PeerRule::Any : http_client::PeerRule::PublicOnly;
  http_client::HttpLimits limits{.time_limit = time_limit_, .max_answer_bytes = kProviderMaxAnswerBytes};
  auto answer = http_client::send_request(request, limits);
  // This test must come before the general one below, which would otherwise report a refused
  // address as Network.
  if (!answer && http_client::is_address_refusal(answer.error())) {
    return fail(IntegrationError::address_refused(std::move(answer).error()));
  }
  if (!answer) return fail(IntegrationError::network(std::move(answer).error()));
  return std::move(*answer);
}

IntegrationResult<json::Value> ProviderHttpClient::send_for_json(http_client::HttpRequest request,
                                                                 std::string_view what) const {
  auto answer = send(std::move(request));
  if (!answer) return fail(std::move(answer).error());
  // send accepts any status, so the range is checked here. Redirect statuses such as 302 fail too,
  // and a 204 with an empty body passes this check but then fails as JSON.
  if (answer->status < 200 || answer->status > 299)
    return fail(provider_status_error(what, answer->status, answer->body));
  return parse_provider_json(answer->body);
}

ProviderHttpClient build_provider_http_client(std::chrono::seconds time_limit) {
  return ProviderHttpClient(time_limit);
}

std::string percent_encode(std::string_view text) {
  // The encoder is shared with the otpauth URIs, so a change to it also changes provider requests.
  return totp::percent_encode(text);
}

std::string truncate_with_ellipsis(std::string_view text, std::size_t max_chars) {
  std::size_t pos = 0;
  for (std::size_t chars = 0; pos < text.size(); ++chars) {
    // The limit is tested only while text remains, so a text of exactly max_chars gets no
    // ellipsis: with a limit of 3, "abc" stays as it is and "abcd" becomes "abc" plus the
    // ellipsis. The cut falls between whole sequences.
    if (chars == max_chars) return std::string(text.substr(0, pos)) + "\u2026";
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = lead < 0x80 ? 1 : json::utf8_sequence_length(text.data() + pos, text.data() + text.size());
    // A length of 0 marks an ill-formed sequence. Stepping one byte keeps the loop moving; adding
    // 0 would never end it.
    pos += length == 0 ? 1 : length;
  }
  return std::string(text);
}

IntegrationError provider_status_error(std::string_view what, int status, std::string_view body) {
  return IntegrationError::provider(fmt::format("{} returned {}: {}", what, http_client::status_text(status),
                                                truncate_with_ellipsis(body, kProviderErrorBodyChars)));
}

IntegrationError provider_status_only_error(std::string_view what, int status) {
  return IntegrationError::provider(fmt::format("{} returned {}", what, http_client::status_text(status)));
}

IntegrationResult<json::Value> parse_provider_json(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed) return fail(IntegrationError::provider("parse JSON: " + parsed.error().describe()));
  return std::move(*parsed);
}

const json::Value* json_at(const json::Value& value, std::string_view pointer) {
  const json::Value* at = &value;
  // Each round takes one token off the pointer and steps one level down. For "/data/id" the first
  // round finds "data" and leaves "/id".
  while (!pointer.empty()) {
    if (pointer.front() != '/') return nullptr;
    pointer.remove_prefix(1);
    // The last token has no following slash, so find returns npos, which is clipped to the rest of
    // the text.
    const std::size_t end = std::min(pointer.find('/'), pointer.size());
    std::string token;
    for (std::size_t i = 0; i < end; ++i) {
      // Both escapes are undone in a single pass, so "~01" gives "~1" and not "/". A "~" before
      // any other character is kept.
      if (pointer[i] == '~' && i + 1 < end && (pointer[i + 1] == '0' || pointer[i + 1] == '1')) {
        token.push_back(pointer[i + 1] == '0' ? '~' : '/');
        ++i;
      } else {
        token.push_back(pointer[i]);
      }
    }
    pointer.remove_prefix(end);
    if (at->is_object()) {
      at = at->find(token);
    } else if (at->is_array()) {
      std::size_t index = 0;
      const char* last = token.data() + token.size();
      auto [ptr, ec] = std::from_chars(token.data(), last, index);
      // An index has one spelling: "0" and "10" pass, "01" does not, although from_chars would
      // accept it. Comparing ptr with last refuses "1x".
      const bool canonical = !token.empty() && (token == "0" || token.front() != '0');
      if (ec != std::errc() || ptr != last || !canonical || index >= at->as_array().size()) return nullptr;
      at = &at->as_array()[index];
    } else {
      return nullptr;
    }
    // find may return null for a missing key, and the next round would dereference it.
    if (at == nullptr) return nullptr;
  }
  return at;
}

std::optional<std::string> json_text_at(const json::Value& value, std::string_view pointer) {
  const json::Value* at = json_at(value, pointer);
  // Values are not converted: for {"id": 42} the pointer "/id" gives nothing.
  if (at == nullptr || !at->is_string()) return std::nullopt;
  return at->as_string();
}

IntegrationResult<std::string> required_credential(const json::Value& credentials, std::string_view name) {
  // Credentials that are not an object end in the same "missing" error as an absent, empty or
  // non-string value.
  const json::Value* value = credentials.is_object() ? credentials.find(name) : nullptr;
  if (value == nullptr || !value->is_string() || value->as_string().empty()) {
    return fail(IntegrationError::invalid_credentials(fmt::format("{} missing", name)));
  }
  return value->as_string();
}

std::optional<std::string> mock_base_url(const json::Value& config, std::string_view provider_id) {
  const json::Value* mock = config.is_object() ? config.find("mock_base_url") : nullptr;
  if (mock == nullptr || !mock->is_string()) return std::nullopt;
  if (test_peers_allowed()) return mock->as_string();
  // The line names the provider and the switch, but not the configured address.
  log::at(log::Level::warn, kIntegrationsLogTarget,
          "mock_base_url of a {} integration ignored: set {}=1 to let it move the provider's address", provider_id,
          kAllowMockBaseUrlVariable);
  return std::nullopt;
}

}  // namespace mendavor::integrations
