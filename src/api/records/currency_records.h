// The query strings and bodies of the currency routes (/api/v1/currency), read with
// api::read_query_record and api::read_json_record. Unknown keys are skipped, a repeated key and
// a missing required one are refused; texts take strings only (a JSON number for `rate` is
// refused). Bodies may also be an array of their values in field order.
//
//   RatesQuery          GET  /rates
//   SaveRateBody        POST /rates
//   ConvertQuery        GET  /convert
//   FetchRatesQuery     POST /fetch
//   SaveCurrencyBody    POST /currencies
//   ToggleCurrencyBody  POST /currencies/toggle
//   CurrencyCodeQuery   DELETE /currencies/delete
//   RevalueQuery        GET /revalue/preview, POST /revalue/apply
//
// And the JSON forms of the answers' rows: the stored rates and currencies, a conversion (its
// decimals as texts) and the items of a revaluation preview.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "currency/conversion.h"
#include "currency/currencies.h"
#include "currency/exchange_rates.h"
#include "currency/revaluation.h"
#include "json/codec_fwd.h"

namespace mendavor {

struct RatesQuery {
  std::optional<std::string> from;
};

struct SaveRateBody {
  std::string from_currency;
  std::optional<std::string> to_currency;  // absent or null: "EUR"
  std::string rate;
  std::string date;
};

struct ConvertQuery {
  std::string amount;
  std::string from;
  std::optional<std::string> to;    // absent: "EUR"
  std::optional<std::string> date;  // absent: "9999-12-31"
};

struct FetchRatesQuery {
  std::optional<std::string> provider;
  std::optional<std::string> base;
  std::optional<std::string> date;
  std::optional<std::string> currencies;
};

struct SaveCurrencyBody {
  std::string code;
  std::string name;
  std::optional<std::string> symbol;
  std::optional<std::int32_t> decimals;
  std::optional<bool> active;
};

struct ToggleCurrencyBody {
  std::string code;
  bool active = false;
};

struct CurrencyCodeQuery {
  std::optional<std::string> code;
};

struct RevalueQuery {
  std::optional<std::string> company_id;
  std::int32_t year = 0;
  std::uint8_t period = 0;  // 1 to 12 is the computation's check
  std::optional<std::string> as_of;
};

}  // namespace mendavor

namespace mendavor::json {

MENDAVOR_JSON_RECORD(RatesQuery);
MENDAVOR_JSON_RECORD(SaveRateBody);
MENDAVOR_JSON_RECORD(ConvertQuery);
MENDAVOR_JSON_RECORD(FetchRatesQuery);
MENDAVOR_JSON_RECORD(SaveCurrencyBody);
MENDAVOR_JSON_RECORD(ToggleCurrencyBody);
MENDAVOR_JSON_RECORD(CurrencyCodeQuery);
MENDAVOR_JSON_RECORD(RevalueQuery);
MENDAVOR_JSON_RECORD(currency::ExchangeRateRow);
MENDAVOR_JSON_RECORD(currency::Currency);
MENDAVOR_JSON_RECORD(currency::Conversion);
MENDAVOR_JSON_RECORD(currency::RevaluationItem);

}  // namespace mendavor::json
