// Enabling and disabling the KOR.
#include "vat/kor_switch.h"

#include "core/clock.h"
#include "core/dates.h"
#include "core/decimal.h"
#include "vat/kor_status.h"
#include "vat/kor_store.h"

namespace mendavor::vat {

Result<KorEnabled> enable_kor_scheme(storage::Pool& pool, std::string_view company_id,
                                     std::optional<std::string> start_date, std::optional<std::string> threshold) {
  KorEnabled enabled{std::move(start_date).value_or(format_date(clock::today_utc())),
                     std::move(threshold).value_or(std::string(kDefaultKorThreshold))};
  if (!parse_date(enabled.start_date, "%Y-%m-%d")) return fail(DomainError::validation("error.kor.invalid_date"));
  if (!Decimal::parse(enabled.threshold)) return fail(DomainError::validation("error.kor.invalid_threshold"));
  const KorSetting settings[] = {
      {"kor_enabled", "true"},
      {"kor_start_date", enabled.start_date},
      {"kor_threshold", enabled.threshold},
  };
  TRY(set_kor_settings(pool, company_id, settings));
  return enabled;
}

Result<void> disable_kor_scheme(storage::Pool& pool, std::string_view company_id) {
  const KorSetting settings[] = {{"kor_enabled", "false"}};
  return set_kor_settings(pool, company_id, settings);
}

}  // namespace mendavor::vat
