// Enabling and disabling the KOR.
#include "vat/kor_switch.h"

#include "core/clock.h"
#include "core/dates.h"
#include "core/decimal.h"
#include "core/value_checks.h"
#include "vat/kor_status.h"
#include "vat/kor_store.h"

namespace mendavor::vat {

// Enabling fills in absent values, validates both texts and then hands three rows to
// set_kor_settings in one call; disabling sends a single row the same way. The parsed date and
// amount serve the checks only, and the texts are what is stored.
Result<KorEnabled> enable_kor_scheme(storage::Pool& pool, std::string_view company_id,
                                     std::optional<std::string> start_date, std::optional<std::string> threshold) {
  KorEnabled enabled{std::move(start_date).value_or(format_date(clock::today_utc())),
                     std::move(threshold).value_or(std::string(kDefaultKorThreshold))};
  auto start = parse_date(enabled.start_date, "%Y-%m-%d");
  if (!start) return fail(DomainError::validation("error.kor.invalid_date"));
  TRY(require_book_date("start_date", *start));
  auto amount = Decimal::parse(enabled.threshold);
  if (!amount) return fail(DomainError::validation("error.kor.invalid_threshold"));
  TRY(require_at_least("threshold", *amount, 0));
  const KorSetting settings[] = {
      {"kor_enabled", "true"},
      {"kor_start_date", enabled.start_date},
      {"kor_threshold", enabled.threshold},
  };
  TRY(set_kor_settings(pool, company_id, settings));
  return enabled;
}

Result<void> disable_kor_scheme(storage::Pool& pool, std::string_view company_id) {
  // The stored date and threshold are left alone, but a later enabling does not read them:
  // arguments absent then become today and the default threshold.
  const KorSetting settings[] = {{"kor_enabled", "false"}};
  return set_kor_settings(pool, company_id, settings);
}

}  // namespace mendavor::vat
