// The open foreign-currency items: the lines and earlier revaluations grouped per item, then each
// open item valued at the rate date.
#include "currency/revaluation.h"

#include <map>
#include <tuple>

#include <fmt/format.h>

#include "core/validation.h"
#include "currency/base_currency.h"
#include "ledger/fiscal_calendar.h"
#include "storage/pool.h"
#include "storage/settings.h"

namespace mendavor::currency {
namespace {

// ?1 company, ?2 base currency, ?3 year, ?4 period. The account numbers starting "13" or "16" are
// written as ranges, so the lines come through their account index.
constexpr std::string_view kLinesSql =
    "SELECT l.account_id, l.relation_id, l.invoice_ref, t.currency, l.debit_credit, l.amount, "
    "COALESCE(l.base_amount, l.amount) AS base_amount FROM transaction_lines l "
    "JOIN transactions t ON t.company_id = l.company_id AND t.id = l.transaction_id "
    "JOIN ledger_accounts a ON a.company_id = l.company_id AND a.id = l.account_id "
    "WHERE l.company_id = ?1 "
    "AND ((l.account_id >= '13' AND l.account_id < '14') OR (l.account_id >= '16' AND l.account_id < '17')) "
    "AND l.invoice_ref IS NOT NULL AND l.invoice_ref <> '' AND t.currency <> ?2 "
    "AND (t.fiscal_year < ?3 OR (t.fiscal_year = ?3 AND t.period_number <= ?4))";

// ?1 company, ?2 year, ?3 period: the deltas of revaluation bookings still in the books.
constexpr std::string_view kBookedSql =
    "SELECT r.account_id, r.relation_id, r.invoice_ref, r.currency, r.delta FROM fx_revaluations r "
    "JOIN transactions t ON t.company_id = r.company_id AND t.id = r.transaction_id "
    "WHERE r.company_id = ?1 AND (t.fiscal_year < ?2 OR (t.fiscal_year = ?2 AND t.period_number <= ?3))";

const Decimal kSettled = Decimal::from_parts(5, 3);   // 0.005
const Decimal kMinDelta = Decimal::from_parts(1, 2);  // 0.01

using ItemKey = std::tuple<std::string, std::optional<std::string>, std::optional<std::string>, std::string>;

struct Group {
  Decimal debit, credit, debit_base, credit_base, booked;
};

DomainError out_of_range() {
  return DomainError::validation("error.currency.amount_out_of_range");
}

Result<Decimal> add(const Decimal& a, const Decimal& b) {
  auto sum = a.checked_add(b);
  if (!sum) return fail(out_of_range());
  return *sum;
}

Result<Decimal> sub(const Decimal& a, const Decimal& b) {
  auto difference = a.checked_sub(b);
  if (!difference) return fail(out_of_range());
  return *difference;
}

// A stored amount trimmed and read; an empty or unreadable text counts as zero.
Decimal stored_amount(const std::optional<std::string>& text) {
  auto amount = Decimal::parse(trim_white_space(text.value_or("")));
  return amount ? *amount : Decimal();
}

ItemKey key_of(const storage::Row& row) {
  return {row.lenient_text("account_id").value_or(""), row.lenient_text("relation_id"), row.lenient_text("invoice_ref"),
          row.lenient_text("currency").value_or("")};
}

template <class Db>
Result<std::map<ItemKey, Group>> group_lines(Db& db, std::string_view company, std::string_view base, std::int32_t year,
                                             std::uint8_t period) {
  std::map<ItemKey, Group> groups;
  for (const auto& row : TRY(db.fetch_all(kLinesSql, {company, base, year, period}))) {
    Group& group = groups[key_of(row)];
    Decimal amount = stored_amount(row.lenient_text("amount"));
    Decimal base_amount = stored_amount(row.lenient_text("base_amount"));
    auto side = row.lenient_text("debit_credit");
    if (side == "Debit") {
      group.debit = TRY(add(group.debit, amount));
      group.debit_base = TRY(add(group.debit_base, base_amount));
    } else if (side == "Credit") {
      group.credit = TRY(add(group.credit, amount));
      group.credit_base = TRY(add(group.credit_base, base_amount));
    }
  }
  for (const auto& row : TRY(db.fetch_all(kBookedSql, {company, year, period}))) {
    auto group = groups.find(key_of(row));
    if (group == groups.end()) continue;
    group->second.booked = TRY(add(group->second.booked, stored_amount(row.lenient_text("delta"))));
  }
  return groups;
}

// The rate of `currency` in `base` on `day`; nothing when there is no usable one.
template <class Db>
Result<std::optional<Decimal>> rate_on(Db& db, std::string_view currency, std::string_view base, const Date& day) {
  auto rate = find_exchange_rate(db, currency, base, day);
  if (rate) return std::optional<Decimal>(*rate);
  if (rate.error().is(DomainError::Kind::Validation)) return std::optional<Decimal>();
  return fail(rate.error());
}

// The item of one group, or nothing when it is settled, has no rate or has not moved.
template <class Db>
Result<std::optional<RevaluationItem>> value_group(Db& db, const ItemKey& key, const Group& group,
                                                   std::string_view base, const Date& day) {
  RevaluationItem item{std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key), {}, {}, {}, {}};
  Decimal open = TRY(sub(group.debit, group.credit));
  Decimal open_base = TRY(sub(group.debit_base, group.credit_base));
  if (item.is_payable()) {
    open = -open;
    open_base = -open_base;
  }
  if (open.abs() < kSettled) return std::optional<RevaluationItem>();
  auto rate = TRY(rate_on(db, item.currency, base, day));
  if (!rate) return std::optional<RevaluationItem>();
  auto current = open.checked_mul(*rate);
  if (!current) return fail(out_of_range());
  item.original_amount = open;
  item.current_base = current->round_dp(2);
  item.historical_base = TRY(add(open_base.round_dp(2), group.booked));
  item.delta = TRY(sub(item.current_base, item.historical_base)).round_dp(2);
  if (item.delta.abs() < kMinDelta) return std::optional<RevaluationItem>();
  return std::optional<RevaluationItem>(std::move(item));
}

template <class Db>
Result<std::vector<RevaluationItem>> compute_items(Db& db, std::string_view company_id, std::int32_t year,
                                                   std::uint8_t period, const Date& rate_date) {
  std::string base = storage::get_setting(db, company_id, "base_currency", kBaseCurrency);
  auto groups = TRY(group_lines(db, company_id, base, year, period));
  std::vector<RevaluationItem> items;
  for (const auto& [key, group] : groups) {
    if (auto item = TRY(value_group(db, key, group, base, rate_date))) items.push_back(std::move(*item));
  }
  return items;
}

}  // namespace

Result<Date> revaluation_date(storage::Pool& pool, std::string_view company_id, std::int32_t year, std::uint8_t period,
                              const std::optional<std::string>& as_of) {
  std::optional<Date> sent;
  if (as_of) {
    auto date = parse_date(*as_of);
    if (!date) return fail(DomainError::validation("Invalid as_of: " + date.error()));
    sent = *date;
  }
  if (period < 1 || period > 12)
    return fail(DomainError::validation(fmt::format("error.invalid_period|period={}", period)));
  if (sent) return *sent;
  if (year < 1 || year > 9999) return fail(DomainError::validation("error.invalid_date"));
  return TRY(ledger::period_days(pool, company_id, year, period)).last_day;
}

Result<std::vector<RevaluationItem>> compute_revaluation_items(storage::Pool& pool, std::string_view company_id,
                                                               std::int32_t year, std::uint8_t period,
                                                               const Date& rate_date) {
  return compute_items(pool, company_id, year, period, rate_date);
}

Result<std::vector<RevaluationItem>> compute_revaluation_items(storage::DbTransaction& db, std::string_view company_id,
                                                               std::int32_t year, std::uint8_t period,
                                                               const Date& rate_date) {
  return compute_items(db, company_id, year, period, rate_date);
}

Result<Decimal> total_delta(const std::vector<RevaluationItem>& items) {
  Decimal total;
  for (const RevaluationItem& item : items) {
    auto sum = total.checked_add(item.delta);
    if (!sum) return fail(DomainError::validation("error.currency.amount_out_of_range"));
    total = *sum;
  }
  return total;
}

}  // namespace mendavor::currency
