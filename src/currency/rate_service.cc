// The calls to the exchange-rate service and the rows made of its answers.
#include "currency/rate_service.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "core/validation.h"
#include "currency/currencies.h"
#include "currency/exchange_rates.h"
#include "currency/rate_rule.h"
#include "http_client/reason_phrase.h"
#include "json/json.h"
#include "storage/pool.h"

namespace mendavor::currency {
namespace {

// Every byte but the unreserved ones as %XX, so that no value can add a segment or a parameter.
std::string percent_encode(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::string fetch_url(const FetchRequest& request, std::string_view base_url) {
  std::string path = request.date == "latest" ? "/v1/latest" : "/v1/" + percent_encode(request.date);
  return fmt::format("{}{}?base={}&symbols={}", base_url, path, percent_encode(request.base),
                     percent_encode(request.currencies));
}

// One GET to the service, its status checked and its body read as JSON.
Result<json::Value> ask_service(const std::string& url, std::string_view no_answer,
                                const http_client::HttpLimits& limits) {
  auto answer = http_client::send_request({.url = url}, limits);
  if (!answer) return fail(DomainError::import_error(fmt::format("{}{}", no_answer, answer.error())));
  if (answer->status < 200 || answer->status > 299) {
    return fail(DomainError::import_error(
        fmt::format("Provider returned error {}: {}", http_client::status_text(answer->status), url)));
  }
  if (!is_valid_utf8(answer->body)) {
    return fail(DomainError::import_error("Could not read response: the body is not valid UTF-8"));
  }
  auto value = json::parse(answer->body);
  if (!value) return fail(DomainError::import_error("Invalid JSON: " + value.error().describe()));
  return std::move(*value);
}

DomainError invalid_answer(std::string_view why) {
  return DomainError::import_error(fmt::format("Invalid JSON: {}", why));
}

// The day the rows are stored under: the answer's `date`, else the day asked for.
Result<std::string> answer_date(const json::Value& answer, const std::string& asked) {
  const json::Value* date = answer.find("date");
  std::string day = date && date->is_string() ? date->as_string() : asked;
  if (!date || !date->is_string()) {
    if (asked == "latest") return fail(invalid_answer("missing date"));
  }
  if (!is_iso_date(day)) return fail(invalid_answer(fmt::format("`date` is no ISO date: {}", day)));
  return day;
}

struct FetchedRate {
  std::string code;
  std::string rate;
};

// The members of `rates` that give a usable rate: a positive finite number whose inverse, with six
// decimals, is above zero. Anything else is skipped.
std::vector<FetchedRate> usable_rates(const json::Value& answer) {
  std::vector<FetchedRate> rates;
  const json::Value* members = answer.find("rates");
  if (!members || !members->is_object()) return rates;
  for (const auto& [code, value] : members->as_object()) {
    auto number = value.as_double();
    if (!number || !std::isfinite(*number) || *number <= 0) continue;
    std::string rate = fmt::format("{:.6f}", 1.0 / *number);
    if (is_valid_rate_text(rate)) rates.push_back({code, std::move(rate)});
  }
  return rates;
}

}  // namespace

const RateProvider& frankfurter_provider() {
  static constexpr RateProvider kProvider{
      "frankfurter", "ECB via Frankfurter",
      "Daily exchange rates from the European Central Bank. Free, no API key needed.", "https://www.frankfurter.app",
      false};
  return kProvider;
}

std::string rate_service_url() {
  const char* value = std::getenv(kRatesUrlVariable.data());
  std::string url = value && *value ? value : std::string(kDefaultRatesUrl);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

Result<FetchOutcome> fetch_rates(storage::Pool& pool, const FetchRequest& request, std::string_view base_url,
                                 const http_client::HttpLimits& limits) {
  if (request.provider != frankfurter_provider().id) {
    return fail(DomainError::validation(
        fmt::format("Unknown provider: {}. Available: {}", request.provider, frankfurter_provider().id)));
  }
  auto answer = TRY(ask_service(fetch_url(request, base_url), "Could not fetch rates: ", limits));
  FetchOutcome outcome{.date = TRY(answer_date(answer, request.date))};
  auto rates = usable_rates(answer);
  auto db = TRY(pool.begin());
  for (const auto& rate : rates) TRY(db.execute(kRateReplaceSql, {rate.code, request.base, rate.rate, outcome.date}));
  TRY(db.commit());
  outcome.rates_saved = static_cast<std::int64_t>(rates.size());
  return outcome;
}

Result<SyncOutcome> sync_currencies(storage::Pool& pool, std::string_view base_url,
                                    const http_client::HttpLimits& limits) {
  auto answer = TRY(ask_service(fmt::format("{}/v1/currencies", base_url), "Could not fetch currencies: ", limits));
  if (!answer.is_object()) return fail(invalid_answer("expected an object of currency names"));
  for (const auto& [code, name] : answer.as_object()) {
    if (!name.is_string()) return fail(invalid_answer(fmt::format("the name of `{}` is not a text", code)));
  }
  SyncOutcome outcome{.total_available = static_cast<std::int64_t>(answer.as_object().size())};
  auto db = TRY(pool.begin());
  for (const auto& [code, name] : answer.as_object()) {
    outcome.added += TRY(db.execute(kCurrencyAddSql, {code, name.as_string()}));
  }
  TRY(db.commit());
  return outcome;
}

}  // namespace mendavor::currency
