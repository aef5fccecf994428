// The company-register (KVK) lookup: the number's check, the request to the register's search
// service and the small answer made of its first result.
//
//   auto number = TRY(check_kvk_number(query.nr));
//   auto answer = TRY(ask_kvk_register(TRY(configured_kvk_register(pool, key)), number));
//
// The register and its answers are outside the system: the answer is capped at 1 MiB, the whole
// exchange at 15 seconds, and the API key goes only over HTTPS (plain HTTP only to a loopback
// address, for tests). The key is never logged, never put in an error and never answered.
// Nothing is written and nothing is retried. Thread-safe.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "http_client/http_client.h"
#include "json/value.h"
#include "secrets/secrets.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::company_register {

// The register's production search endpoint, the setting `kvk_api_url`'s default.
inline constexpr std::string_view kDefaultKvkApiUrl = "https://api.kvk.nl/api/v1/zoeken";

struct KvkRegister {
  std::string api_key;
  std::string url;  // the search endpoint; trailing "/" are removed before the query is added
  http_client::HttpLimits limits{std::chrono::seconds(15), 1024 * 1024};
};

// The register as the settings of company `default` configure it: the API key `kvk_api_key`
// (sealed with `master_key`) and the endpoint `kvk_api_url` (default kDefaultKvkApiUrl).
// Failure: Validation "error.kvk.api_key_missing" when no key is set; Storage, Crypto.
Result<KvkRegister> configured_kvk_register(storage::Pool& pool, const secrets::MasterKey& master_key);

// `nr` (absent: empty) trimmed of Unicode white space, when that is exactly eight ASCII digits.
// Failure: Validation "error.kvk.invalid_number".
Result<std::string> check_kvk_number(std::optional<std::string_view> nr);

// GET {url}?kvkNummer={number} with the header `apikey`, and the answer of parse_kvk_answer.
// Failure: PeerFailed "error.kvk.unreachable" (502; the reason is logged as "kvk lookup failed:
// {why}") when no answer came (address refused, connection, TLS, time limit, answer over the cap);
// Validation "{key}|status={code} {phrase}&body={the first
// 200 characters of the body}" for a status outside 200-299, the key "error.kvk.api_key_invalid"
// for 401 and 403, "error.kvk.not_found" for 404, else "error.kvk.lookup_failed" (an "&" of the
// body is written as U+FF06, so the body cannot pose as a parameter of its own); PeerFailed
// "error.kvk.unreadable_answer" (502; logged as "kvk parse: {reason}") for a 2xx answer that is
// not JSON.
Result<json::Value> ask_kvk_register(const KvkRegister& register_service, std::string_view number);

// The answer object: `kvk_nummer` (the number as given), then from the first element of
// "resultaten" (top level, else under "_embedded"): `naam` ("handelsnaam", else "naam"),
// `rechtsvorm`, and from its first "bezoekadres" among "adressen" (else the first address)
// `straat` (street and house number), `postcode`, `plaats`, `land`; each only when the register
// gives it as a string (the house number may be an integer). Never fails.
json::Value parse_kvk_answer(const json::Value& answer, std::string_view number);

}  // namespace mendavor::company_register
