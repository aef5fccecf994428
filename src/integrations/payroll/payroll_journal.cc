// The payroll journal shared by the payroll providers.
#include "integrations/payroll/payroll_journal.h"

#include <charconv>
#include <limits>
#include <tuple>

#include <fmt/format.h>

#include "core/clock.h"
#include "integrations/catalog.h"
#include "integrations/json_amount.h"
#include "integrations/payments/payment_events.h"
#include "integrations/provider_http.h"

namespace mendavor::integrations {
namespace {

bool is_leap_year(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

PayrollPeriod month_before(const Date& today) {
  const int year = static_cast<int>(today.year());
  const unsigned month = static_cast<unsigned>(today.month());
  if (month == 1) return {year - 1, 12};
  return {year, static_cast<std::uint8_t>(month - 1)};
}

}  // namespace

std::optional<std::uint32_t> read_plain_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

PayrollPeriod choose_payroll_period(std::optional<std::string_view> last_cursor, const Date& today) {
  if (!last_cursor) return month_before(today);
  const std::string_view cursor = *last_cursor;
  const std::size_t dash = cursor.find('-');
  if (dash == std::string_view::npos || cursor.find('-', dash + 1) != std::string_view::npos) {
    return month_before(today);
  }
  const auto year = read_plain_unsigned(cursor.substr(0, dash));
  const auto month = read_plain_unsigned(cursor.substr(dash + 1));
  constexpr auto kMaxYear = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  // A December of the largest year has no month after it that fits; such a cursor does not read.
  if (!year || !month || *year > kMaxYear || *month < 1 || *month > 12 || (*year == kMaxYear && *month == 12)) {
    return month_before(today);
  }
  if (*month == 12) return {static_cast<std::int32_t>(*year + 1), 1};
  return {static_cast<std::int32_t>(*year), static_cast<std::uint8_t>(*month + 1)};
}

unsigned payroll_month_days(const PayrollPeriod& period) {
  switch (period.month) {
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return is_leap_year(period.year) ? 29 : 28;
    default: return 31;
  }
}

bool payroll_period_is_over(const PayrollPeriod& period, const Date& today) {
  const auto last_day =
      std::make_tuple(static_cast<std::int64_t>(period.year), unsigned{period.month}, payroll_month_days(period));
  const auto now = std::make_tuple(static_cast<std::int64_t>(static_cast<int>(today.year())),
                                   static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
  return last_day < now;
}

std::string payroll_cursor(const PayrollPeriod& period) {
  return fmt::format("{}-{:02}", period.year, period.month);
}

void push_payroll_line(std::vector<SuggestedLine>& lines, std::string_view account_id, const Decimal& debit,
                       const Decimal& credit, std::string_view description) {
  if (debit.is_zero() && credit.is_zero()) return;
  lines.push_back({std::string(account_id), debit, credit, std::string(description), std::nullopt, std::nullopt});
}

SuggestedBooking build_payroll_journal(const PayrollTotals& totals, const PayrollBookingConfig& config,
                                       std::string_view provider_id) {
  const PayrollPeriod period{totals.year, totals.month};
  SuggestedBooking booking;
  booking.date = fmt::format("{:04}-{:02}-{:02}", totals.year, totals.month, payroll_month_days(period));
  booking.description = fmt::format("Loonjournaal {} {:02}/{:04} ({} werknemers)", provider_id, totals.month,
                                    totals.year, totals.employee_count);
  const Decimal zero;
  auto& lines = booking.lines;
  push_payroll_line(lines, config.bruto_loon_account_id, totals.gross_salary, zero, "Brutoloon");
  push_payroll_line(lines, config.sociale_lasten_kosten_account_id, totals.employer_social_contributions, zero,
                    "Sociale lasten werkgever");
  push_payroll_line(lines, config.pensioen_kosten_account_id, totals.employer_pension_contribution, zero,
                    "Pensioenpremie werkgever");
  push_payroll_line(lines, config.vakantiegeld_kosten_account_id, totals.holiday_allowance_accrual, zero,
                    "Reservering vakantiegeld");
  push_payroll_line(lines, config.loonheffing_account_id, zero, totals.wage_tax, "Loonheffing");
  push_payroll_line(lines, config.pensioen_te_betalen_account_id, zero, totals.total_pension_contribution,
                    "Pensioen te betalen");
  push_payroll_line(lines, config.netto_te_betalen_account_id, zero, totals.net_salary, "Netto loon te betalen");
  push_payroll_line(lines, config.vakantiegeld_reservering_account_id, zero, totals.holiday_allowance_accrual,
                    "Vakantiegeld reservering");
  push_payroll_line(lines, config.sociale_lasten_te_betalen_account_id, zero, totals.employer_social_contributions,
                    "Sociale lasten te betalen");
  return booking;
}

Decimal read_json_decimal(const json::Value& object, std::string_view name) {
  const json::Value* member = object.find(name);
  if (member == nullptr) return Decimal();
  return read_json_amount(*member).value_or(Decimal());
}

std::uint32_t read_json_employee_count(const json::Value& object, std::string_view name) {
  const json::Value* member = object.find(name);
  if (member == nullptr) return 0;
  const auto count = member->as_u64();
  return count ? static_cast<std::uint32_t>(*count & 0xFFFF'FFFFu) : 0;
}

IntegrationResult<SyncOutcome> store_payroll_draft(const SyncContext& context, std::string_view provider_id,
                                                   std::string_view period_key, const PayrollPeriod& period,
                                                   std::string payload, const SuggestedBooking& booking) {
  const std::string cursor = payroll_cursor(period);
  PaymentEventRow row;
  row.external_id = fmt::format("{}-{}", period_key, cursor);
  row.event_type = std::string(kPayrollEventType);
  row.payload_json = std::move(payload);
  row.suggested_lines_json = serialize_suggested_booking(booking);
  row.match_status = std::string(kPendingReview);
  auto inserted = insert_payment_event(context, provider_id, row);
  if (!inserted) return fail(std::move(inserted).error());
  return SyncOutcome{cursor, std::nullopt, *inserted ? 1u : 0u, *inserted ? 0u : 1u};
}

SyncOutcome period_not_available(const SyncContext& context) {
  SyncOutcome outcome;
  if (context.last_cursor) outcome.new_cursor = std::string(*context.last_cursor);
  outcome.note = std::string(kPeriodNotAvailableNote);
  return outcome;
}

std::optional<PayrollPeriod> payroll_period_to_fetch(const SyncContext& context) {
  const Date today = clock::today_utc();
  const PayrollPeriod period = choose_payroll_period(context.last_cursor, today);
  if (!payroll_period_is_over(period, today)) return std::nullopt;
  return period;
}

std::string payroll_base_url(const json::Value& config, std::string_view provider_id, std::string_view public_base) {
  auto mock = mock_base_url(config, provider_id);
  return mock && !mock->empty() ? std::move(*mock) : std::string(public_base);
}

std::vector<ConfigField> payroll_config_fields(std::string_view own_id, std::string_view label_key,
                                               std::string_view help_key, bool account_help) {
  // The field's name without "_account_id", and whether it carries a help key.
  constexpr std::pair<std::string_view, bool> kAccounts[] = {
      {"bruto_loon", true},
      {"sociale_lasten_kosten", true},
      {"pensioen_kosten", true},
      {"vakantiegeld_kosten", false},
      {"loonheffing", true},
      {"pensioen_te_betalen", false},
      {"netto_te_betalen", true},
      {"vakantiegeld_reservering", false},
      {"sociale_lasten_te_betalen", false},
  };
  std::vector<ConfigField> fields{text_field(own_id, label_key)};
  fields.front().help_key = std::string(help_key);
  for (const auto& [name, helped] : kAccounts) {
    ConfigField field =
        account_field(fmt::format("{}_account_id", name), fmt::format("integrations.payroll.field.{}", name));
    if (account_help && helped) field.help_key = fmt::format("integrations.payroll.help.{}", name);
    fields.push_back(std::move(field));
  }
  return fields;
}

}  // namespace mendavor::integrations
