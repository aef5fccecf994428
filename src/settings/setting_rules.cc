// The keys and value ranges of saved settings.
#include "settings/setting_rules.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "core/decimal.h"
#include "core/value_checks.h"
#include "storage/seeds/default_settings.h"

namespace mendavor::settings {
namespace {

// Read by the server but not seeded: the company's own details and accounts, the KOR and the
// weekly summary switches, the mailbox filter and the installation's address and mode.
constexpr std::array<std::string_view, 23> kUnseededKeys = {
    "company_name",
    "company_kvk",
    "company_vat",
    "company_iban",
    "street_address_street",
    "street_address_postal_code",
    "street_address_city",
    "street_address_country",
    "default_creditor_account",
    "default_vat_input_account",
    "depreciation_accumulated_account",
    "depreciation_expense_account",
    "private_drawings_account",
    "kor_enabled",
    "kor_start_date",
    "kor_threshold",
    "mailbox_filter_mode",
    "mailbox_filters",
    "public_base_url",
    "single_user_mode",
    "weekly_summary_enabled",
    "weekly_summary_day",
    "weekly_summary_recipient",
};

// A whole-number setting and the values it may hold.
struct WholeNumberRange {
  std::string_view key;
  std::int64_t min;
  std::int64_t max;
};

// 8784 hours, counted with a leap year's 366 days.
constexpr std::int64_t kHoursInYear = 24 * 366;
// 1440 minutes, so the mailbox is polled at least once a day by this setting.
constexpr std::int64_t kMinutesInDay = 24 * 60;
constexpr std::int64_t kLastPort = 65535;

// A row only takes effect for a key that is_known_setting_key accepts, because check_setting_value
// refuses unknown keys before it looks here.
constexpr std::array<WholeNumberRange, 9> kWholeNumberRanges = {{
    {"session_duration_hours", 1, kHoursInYear},
    {"backup_interval_hours", 1, kHoursInYear},
    {"backup_keep_count", 1, 1000},
    {"smtp_port", 1, kLastPort},
    {"mailbox_imap_port", 1, kLastPort},
    {"mailbox_poll_interval_minutes", 1, kMinutesInDay},
    {"auto_lock_minutes", 5, 240},
    {"budget_alert_threshold_pct", 1, 1000},
    {"fiscal_year_start_month", 1, 12},
}};

}  // namespace

// An exact, case-sensitive comparison with the seeded settings first, then with the list above. A
// newly seeded key is known without a change here; a key that is read but not seeded must be added
// to kUnseededKeys.
bool is_known_setting_key(std::string_view key) {
  auto seeded = [&](const storage::DefaultSetting& setting) { return setting.key == key; };
  return std::ranges::any_of(storage::DEFAULT_SETTINGS, seeded) ||
         std::ranges::find(kUnseededKeys, key) != kUnseededKeys.end();
}

// The first rule that fits the key decides. For "fiscal_year_start_month" the value "13" parses as
// a whole number but lies above 12 and fails. A known key without a rule, such as "company_name",
// accepts any text here, so a new setting with limits needs its own row or line.
Result<void> check_setting_value(std::string_view key, std::string_view value) {
  if (!is_known_setting_key(key)) {
    return fail(DomainError::validation(fmt::format("error.settings.unknown_key|field=key&value={}", key)));
  }
  // Searches the rows by their `key` field; reaching the end means that the setting is not a whole
  // number with a range.
  auto range = std::ranges::find(kWholeNumberRanges, key, &WholeNumberRange::key);
  if (range != kWholeNumberRanges.end()) {
    // TRY returns at once when the text is not a whole number, so the range check sees only parsed
    // values.
    return require_in_range(key, TRY(require_whole_number(key, value)), range->min, range->max);
  }
  if (key == "document_storage") return require_one_of(key, value, {"database", "filesystem"});
  if (key == "smtp_tls") return require_one_of(key, value, {"starttls", "ssl", "none"});
  if (key == "margin_scheme_method") return require_one_of(key, value, {"per_article", "globalization"});
  // A decimal with a lower bound only, which is why it is not in the whole-number table.
  if (key == "kor_threshold") return require_at_least(key, TRY(require_decimal(key, value)), 0);
  // The parsed date is dropped; only a failure matters, and TRY passes it to the caller.
  if (key == "kor_start_date") TRY(require_book_date(key, value));
  return {};
}

}  // namespace mendavor::settings
