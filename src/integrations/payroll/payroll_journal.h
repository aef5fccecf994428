// What the three payroll providers (Loket, Nmbrs, Employes) share: the month a sync asks for,
// the monthly totals they deliver, the draft journal built from them, and its one row in
// integration_events ("payroll.monthly", waiting for review).
//
//   PayrollPeriod period = choose_payroll_period(context.last_cursor, clock::today_utc());
//   if (!payroll_period_is_over(period, clock::today_utc())) return period_not_available(context);
//   ... fetch the totals ...
//   return store_payroll_draft(context, "loket", id, period, payload,
//                              build_payroll_journal(totals, booking, "loket"));
//
// The cursor of a payroll integration is the last month whose draft was stored ("2025-03"); a
// run asks for the month after it. Pure functions except store_payroll_draft; all thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "integrations/provider.h"
#include "integrations/provider_configs.h"
#include "integrations/suggested_booking.h"
#include "json/value.h"

namespace mendavor::integrations {

// The event type of a payroll draft and the note of a run whose month has no totals (yet).
inline constexpr std::string_view kPayrollEventType = "payroll.monthly";
inline constexpr std::string_view kPeriodNotAvailableNote = "integrations.payroll.period_not_available";

// One month.
struct PayrollPeriod {
  std::int32_t year = 0;
  std::uint8_t month = 1;  // 1..12
  friend bool operator==(const PayrollPeriod&, const PayrollPeriod&) = default;
};

// One month's totals as a provider delivers them; an amount it does not deliver is zero.
struct PayrollTotals {
  Decimal gross_salary;
  Decimal employer_social_contributions;
  Decimal employer_pension_contribution;  // the employer's share of the pension premium
  Decimal holiday_allowance_accrual;
  Decimal wage_tax;
  Decimal total_pension_contribution;  // employer and employee share
  Decimal net_salary;
  std::int32_t year = 0;
  std::uint32_t employee_count = 0;  // for the description only
  std::uint8_t month = 1;
};

// The month after the cursor ("2025-03" gives April 2025, "2025-12" January 2026). A cursor that
// does not read (not two parts split at "-", a part that is not an optional "+" and digits, a
// year beyond signed 32 bits, a month outside 1..12) or none gives the month before `today`.
PayrollPeriod choose_payroll_period(std::optional<std::string_view> last_cursor, const Date& today);

// Whether the last day of `period` lies before `today`: only a finished month is asked for, so a
// draft never freezes the totals of a month still running.
bool payroll_period_is_over(const PayrollPeriod& period, const Date& today);

// "2025-03": the cursor text of a period, also the tail of its event's external id.
std::string payroll_cursor(const PayrollPeriod& period);

// The number of days of the month (February 29 in Gregorian leap years).
unsigned payroll_month_days(const PayrollPeriod& period);

// The draft: dated the month's last day, "Loonjournaal {provider} MM/YYYY (n werknemers)", the
// nine lines in their fixed order with zero lines left out; amounts as delivered (no rounding, no
// balancing line), no issues. The accounts are copied, not checked.
SuggestedBooking build_payroll_journal(const PayrollTotals& totals, const PayrollBookingConfig& config,
                                       std::string_view provider_id);

// Appends one line unless debit and credit are both zero (in value, whatever their scale).
void push_payroll_line(std::vector<SuggestedLine>& lines, std::string_view account_id, const Decimal& debit,
                       const Decimal& credit, std::string_view description);

// The member `name` of a JSON object as an exact decimal: a JSON number as the decimal its text
// writes (never through a double), a JSON string holding a number text likewise. Zero for a
// missing member, any other type, a text that is no number ("12,50") or a value that is not an
// object.
Decimal read_json_decimal(const json::Value& object, std::string_view name);

// The member `name` as an employee count: a JSON integer that is not negative, its low 32 bits.
// Zero for anything else (a string, a fraction such as 12.0, a negative number, no member).
std::uint32_t read_json_employee_count(const json::Value& object, std::string_view name);

// An optional "+" followed by decimal digits only that fits 32 bits unsigned; nothing otherwise.
std::optional<std::uint32_t> read_plain_unsigned(std::string_view text);

// Stores the draft once as the integration's "payroll.monthly" row "{period_key}-YYYY-MM", the
// key being the provider's administration or company id as configured (INSERT OR IGNORE;
// confidence NULL, so no automatic confirmation books it), and answers the run's outcome: cursor the period, processed
// 1 when inserted, skipped 1 when the row existed. Failure: Storage with the database's text (nothing written).
IntegrationResult<SyncOutcome> store_payroll_draft(const SyncContext& context, std::string_view provider_id,
                                                   std::string_view period_key, const PayrollPeriod& period,
                                                   std::string payload, const SuggestedBooking& booking);

// The outcome of a run whose month has no totals: the context's cursor kept, the note, zero
// counts. Nothing is stored; the next run asks for the same month again.
SyncOutcome period_not_available(const SyncContext& context);

// The month this run asks for (choose_payroll_period with today in UTC), or nothing when that
// month is not over yet and the run ends with period_not_available.
std::optional<PayrollPeriod> payroll_period_to_fetch(const SyncContext& context);

// The API base of a payroll service: the configuration's `mock_base_url` when it is a non-empty
// text (and allowed, see provider_http.h), else `public_base`.
std::string payroll_base_url(const json::Value& config, std::string_view provider_id, std::string_view public_base);

// A payroll integration's configuration form: the provider's own required text field (its
// administration or company) with its label and help keys, then the nine account fields in
// journal order; with `account_help` the five that explain themselves carry
// "integrations.payroll.help.*".
std::vector<ConfigField> payroll_config_fields(std::string_view own_id, std::string_view label_key,
                                               std::string_view help_key, bool account_help);

}  // namespace mendavor::integrations
