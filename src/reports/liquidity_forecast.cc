// The liquidity forecast: the starting balance, the open invoices reduced per (account, invoice
// reference) and the recurring templates projected over their run dates.
#include "reports/liquidity_forecast.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/amounts.h"
#include "json/json.h"
#include "reports/liquidity_trend.h"
#include "reports/trend_store.h"
#include "reports/year_totals.h"
#include "templates/recurrence.h"

namespace mendavor::reports {
namespace {

// Payment terms beyond this many days put every invoice in the first or the last week anyway;
// clamping keeps the due-date arithmetic far from the calendar's ends.
constexpr std::int64_t kMaxPaymentDays = 1'000'000;
// Run dates a template may step through, also those before today.
constexpr int kMaxRunSteps = 100;

struct OpenInvoice {
  Decimal debit;
  Decimal credit;
  std::optional<std::string> effective_date;  // the latest of its lines, as text
};

struct PairHash {
  std::size_t operator()(const std::pair<std::string, std::string>& key) const {
    return std::hash<std::string>{}(key.first) * 31 + std::hash<std::string>{}(key.second);
  }
};
using OpenInvoices = std::unordered_map<std::pair<std::string, std::string>, OpenInvoice, PairHash>;

struct Buckets {
  std::vector<Decimal> inflow;
  std::vector<Decimal> outflow;
};

Result<OpenInvoices> load_open_invoices(storage::Pool& pool, std::string_view company_id) {
  OpenInvoices invoices;
  std::optional<DomainError> overflow;
  auto add_line = [&](const InvoiceLine& line) {
    OpenInvoice& invoice = invoices[{std::string(line.account_id), std::string(line.invoice_ref)}];
    if (line.effective_date && (!invoice.effective_date || *line.effective_date > *invoice.effective_date)) {
      invoice.effective_date = std::string(*line.effective_date);
    }
    if (line.side != "Debit" && line.side != "Credit") return true;
    return add_or_stop(line.side == "Debit" ? invoice.debit : invoice.credit, amount_or_zero(line.amount), overflow);
  };
  TRY(for_each_invoice_line(pool, company_id, add_line));
  if (overflow) return fail(std::move(*overflow));
  return invoices;
}

Result<void> place_open_invoices(const OpenInvoices& invoices, const ForecastRequest& request, std::uint32_t weeks,
                                 Buckets& buckets) {
  static const Decimal kSettled = Decimal::from_parts(1, 2);  // 0.01
  const std::int64_t today = to_epoch_days(request.today);
  const std::int64_t payment_days = std::clamp(request.payment_days, -kMaxPaymentDays, kMaxPaymentDays);
  for (const auto& [key, invoice] : invoices) {
    if (!invoice.effective_date) continue;
    auto date = parse_date(*invoice.effective_date, "%Y-%m-%d");
    if (!date) continue;
    const Decimal open = TRY(subtract_exactly(invoice.debit, invoice.credit)).abs();
    if (open < kSettled) continue;
    const std::size_t week = forecast_week_index(to_epoch_days(*date) + payment_days - today, weeks);
    TRY(add_exactly(key.first.starts_with("16") ? buckets.outflow[week] : buckets.inflow[week], open));
  }
  return {};
}

Result<void> place_template(const RecurringTemplate& row, const Date& today, std::uint32_t weeks, Buckets& buckets) {
  auto next_run = parse_date(row.next_run_date, "%Y-%m-%d");
  if (!next_run) return {};
  const Decimal effect = template_cash_effect(row.lines);
  if (effect.is_zero()) return {};
  const std::string interval = row.recurrence_interval.value_or("monthly");
  std::optional<std::int32_t> day;
  if (row.recurring_day) day = static_cast<std::int32_t>(std::clamp<std::int64_t>(*row.recurring_day, -1, 32));
  const std::int64_t first = to_epoch_days(today);
  const std::int64_t horizon = first + 7 * static_cast<std::int64_t>(weeks);
  std::optional<Date> run = *next_run;
  for (int step = 0; run && step < kMaxRunSteps && to_epoch_days(*run) <= horizon; ++step) {
    const std::int64_t days_ahead = to_epoch_days(*run) - first;
    if (days_ahead >= 0) {
      const std::size_t week = forecast_week_index(days_ahead, weeks);
      TRY(add_exactly(effect.is_positive() ? buckets.inflow[week] : buckets.outflow[week], effect.abs()));
    }
    run = templates::next_recurrence_date(*run, interval, day);
  }
  return {};
}

}  // namespace

Decimal template_cash_effect(std::string_view lines) {
  auto parsed = json::parse(lines);
  if (!parsed || !parsed->is_array()) return Decimal{};
  Decimal effect;
  for (const json::Value& line : parsed->as_array()) {
    if (!line.is_object()) continue;
    const json::Value* account = line.find("account_id");
    if (!account || !account->is_string()) continue;
    const std::string& id = account->as_string();
    if (!id.starts_with("10") && !id.starts_with("11")) continue;
    const json::Value* amount_text = line.find("amount");
    auto amount = Decimal::parse(amount_text && amount_text->is_string() ? amount_text->as_string() : "0");
    if (!amount) continue;
    const json::Value* side = line.find("debit_credit");
    const bool subtract = side && side->is_string() && side->as_string() != "Debit";
    auto next = subtract ? effect.checked_sub(*amount) : effect.checked_add(*amount);
    if (next) effect = *next;
  }
  return effect;
}

std::size_t forecast_week_index(std::int64_t days_ahead, std::uint32_t weeks) {
  if (days_ahead < 0) return 0;
  return static_cast<std::size_t>(std::min<std::int64_t>(days_ahead / 7, static_cast<std::int64_t>(weeks) - 1));
}

Result<LiquidityForecast> liquidity_forecast(storage::Pool& pool, const ForecastRequest& request) {
  const std::uint32_t weeks = std::clamp<std::uint32_t>(request.weeks, 1, 52);
  LiquidityForecast forecast{TRY(cash_through_day(pool, request.company_id, request.fiscal_year, request.today)),
                             request.today,
                             weeks,
                             request.payment_days,
                             {}};
  Buckets buckets{std::vector<Decimal>(weeks), std::vector<Decimal>(weeks)};
  TRY(place_open_invoices(TRY(load_open_invoices(pool, request.company_id)), request, weeks, buckets));
  for (const RecurringTemplate& row : TRY(list_recurring_templates(pool, request.company_id))) {
    TRY(place_template(row, request.today, weeks, buckets));
  }
  Decimal balance = forecast.starting_balance;
  for (std::uint32_t k = 1; k <= weeks; ++k) {
    const Decimal net = TRY(subtract_exactly(buckets.inflow[k - 1], buckets.outflow[k - 1]));
    TRY(add_exactly(balance, net));
    forecast.items.push_back({k, add_days(request.today, static_cast<int>(7 * k)), buckets.inflow[k - 1],
                              buckets.outflow[k - 1], net, balance});
  }
  return forecast;
}

}  // namespace mendavor::reports
