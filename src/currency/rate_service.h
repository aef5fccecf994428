// The outside exchange-rate service (daily reference rates of the European Central Bank, provider
// `frankfurter`): the provider catalogue, fetching rates into `exchange_rates` and completing the
// currencies table from the service's list. The service's base address comes from the
// environment (MENDAVOR_RATES_URL), never from a request, so tests point it at a stub on
// 127.0.0.1.
//
// Answers are untrusted: capped in size, read as UTF-8 JSON, members that are no positive
// number (rates) or no text (currency names) handled as below; every write of one call is one
// database transaction, so an answer that fails stores nothing. Thread-safe; nothing is cached.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "http_client/http_client.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::currency {

struct RateProvider {
  std::string_view id;
  std::string_view name;
  std::string_view description;
  std::string_view url;
  bool requires_key = false;
};

// The one provider the system knows.
const RateProvider& frankfurter_provider();

inline constexpr std::string_view kRatesUrlVariable = "MENDAVOR_RATES_URL";
inline constexpr std::string_view kDefaultRatesUrl = "https://api.frankfurter.app";
inline constexpr std::string_view kRateSource = "European Central Bank (ECB)";

// MENDAVOR_RATES_URL when set and not empty, else the public service; trailing "/" removed.
std::string rate_service_url();

// The limits of every call to the service: 10 seconds for the whole exchange, 1 MiB of answer.
inline http_client::HttpLimits rate_service_limits() {
  return {std::chrono::seconds(10), 1024 * 1024};
}

// A fetch with its defaults in place.
struct FetchRequest {
  std::string provider = "frankfurter";
  std::string base = "EUR";
  std::string date = "latest";
  std::string currencies = "USD,GBP,CHF,SEK,DKK,NOK,PLN,CZK,JPY,CNY";
};

struct FetchOutcome {
  std::string date;  // the day the rows were stored under
  std::int64_t rates_saved = 0;
};

// GET {base_url}/v1/latest (or /v1/{date}) ?base=&symbols= (values percent-encoded), and one row
// per member of the answer's `rates` that is a positive number whose inverse, with six decimals,
// is above zero: (member, base, 1/value as "0.800000", the answer's `date`).
// Failure, nothing stored: Validation "Unknown provider: {p}. Available: frankfurter"; Import
// "Could not fetch rates: {why}" (no answer); "Provider returned error {status} {phrase}: {url}";
// "Could not read response: {why}" (not UTF-8); "Invalid JSON: {why}" (not JSON, no text `date`
// to a "latest" request, a `date` that is no ISO date); Storage.
Result<FetchOutcome> fetch_rates(storage::Pool& pool, const FetchRequest& request, std::string_view base_url,
                                 const http_client::HttpLimits& limits = rate_service_limits());

struct SyncOutcome {
  std::int64_t total_available = 0;
  std::int64_t added = 0;
};

// GET {base_url}/v1/currencies, an object of code to name; adds every code not yet stored as an
// inactive currency (currencies.h: kCurrencyAddSql). Failure, nothing stored: Import "Could not
// fetch currencies: {why}"; "Provider returned error {status} {phrase}: {url}"; "Could not read
// response: {why}"; "Invalid JSON: {why}" (not JSON, not an object, a value that is no text);
// Storage.
Result<SyncOutcome> sync_currencies(storage::Pool& pool, std::string_view base_url,
                                    const http_client::HttpLimits& limits = rate_service_limits());

}  // namespace mendavor::currency
