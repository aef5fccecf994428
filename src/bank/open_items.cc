// The open-item groups and the open-items list.
#include "bank/open_items.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "core/string_map.h"
#include "core/validation.h"
#include "storage/pool.h"
#include "storage/relation_totals.h"

namespace mendavor::bank {
namespace {

// The accounts of one prefix as a range of the (company_id, account_id) indexes: the texts that
// begin with "13" are exactly those from "13" up to, not including, "14".
std::string range_end(std::string_view prefix) {
  std::string end(prefix);
  end.back() = static_cast<char>(end.back() + 1);
  return end;
}

// The lines are read without a join: a lookup of each line's ledger account, booking and journal
// would cost several times the reading of the line itself. The ledger accounts of the range and
// the bookings that never count (period 0, opening journals; a few per year) are read first, each
// through an index, and the lines are held against them. Every line has its booking (the foreign
// key), so the booking join left out no line. The rows go to visit_rows() one by one: no result
// row is built per line.
constexpr std::string_view kLinesSql =
    "SELECT visit_rows(tl.account_id, tl.relation_id, tl.invoice_ref, tl.debit_credit, "
    "COALESCE(tl.base_amount, tl.amount), tl.effective_date, tl.transaction_id) "
    "FROM transaction_lines tl "
    "WHERE tl.company_id = ?1 AND tl.account_id >= ?2 AND tl.account_id < ?3 "
    "AND tl.invoice_ref IS NOT NULL AND tl.invoice_ref <> ''";
constexpr std::string_view kAccountsSql =
    "SELECT id FROM ledger_accounts WHERE company_id = ?1 AND id >= ?2 AND id < ?3";
// Period 0 through its own small index (script 360); the opening journals first, then their
// bookings through the journal index.
constexpr std::string_view kPeriodZeroSql =
    "SELECT visit_rows(id) FROM transactions WHERE company_id = ?1 AND period_number = 0";
constexpr std::string_view kOpeningBookingsSql =
    "SELECT visit_rows(t.id) FROM journals j "
    "CROSS JOIN transactions t ON t.company_id = j.company_id AND t.journal_id = j.id "
    "WHERE j.company_id = ?1 AND j.journal_type = 'Opening'";

// The group key as one text: account, a mark for a missing relation, relation and reference,
// separated by bytes that no text of theirs holds at that place (lengths first).
void group_key(std::string& key, std::string_view account, std::optional<std::string_view> relation,
               std::string_view invoice) {
  key.clear();
  key += std::to_string(account.size());
  key += ':';
  key += account;
  key += relation ? std::to_string(relation->size()) : std::string("-");
  key += ':';
  if (relation) key += *relation;
  key += invoice;
}

// The kept groups of one side in the list's order (the open ones, or every one for a list that
// also shows settled items), with the existing ledger account each needs.
constexpr std::string_view kKeptGroupsSql =
    "SELECT visit_rows(o.account_id, o.relation_id, o.invoice_ref, o.first_date, o.last_date, o.debit_cents, "
    "o.credit_cents) FROM open_item_totals o INDEXED BY {} "
    "CROSS JOIN ledger_accounts la ON la.company_id = o.company_id AND la.id = o.account_id "
    "WHERE o.company_id = ?1 AND o.side = ?2{}{}";
// Named, for without statistics the planner walks every kept item of the company by its key
// (28 ms at 125,000 open items) instead of the partial index of the odd ones, which is empty.
constexpr std::string_view kOddGroupsSql =
    "SELECT EXISTS (SELECT 1 FROM open_item_totals INDEXED BY idx_open_item_totals_odd WHERE company_id = ?1 "
    "AND side = ?2 AND lines_odd > 0)";

// Whether the kept open items of a side stand for its lines: added up, and no line among them
// whose amount they do not add.
Result<bool> kept_items_stand(storage::Pool& pool, std::string_view company_id, std::string_view account_prefix) {
  if (!TRY(storage::open_item_totals_complete(pool))) return false;
  return TRY(pool.fetch_int(kOddGroupsSql, {company_id, account_prefix})) == 0;
}

// The groups from the kept open items; nothing when they cannot stand for the lines.
Result<std::optional<std::vector<OpenItemGroup>>> kept_open_item_groups(storage::Pool& pool,
                                                                        std::string_view company_id,
                                                                        std::string_view account_prefix,
                                                                        const std::optional<std::string>& relation_id,
                                                                        bool settled_too) {
  using Groups = std::optional<std::vector<OpenItemGroup>>;
  if (!TRY(kept_items_stand(pool, company_id, account_prefix))) return Groups();
  const std::string sql =
      fmt::format(fmt::runtime(kKeptGroupsSql), settled_too ? "idx_open_item_totals_all" : "idx_open_item_totals_open",
                  settled_too ? "" : " AND o.open_cents <> 0", relation_id ? " AND o.relation_key = 'R' || ?3" : "");
  storage::Params params{company_id, account_prefix};
  if (relation_id) params.emplace_back(*relation_id);
  std::vector<OpenItemGroup> groups;
  TRY(pool.visit_rows(sql, params, [&](const storage::RowView& row) {
    auto text = [&](int at) {
      auto value = row.text(at);
      return value ? std::optional<std::string>(*value) : std::nullopt;
    };
    groups.push_back(OpenItemGroup{std::string(row.text(0).value_or("")), text(1),
                                   std::string(row.text(2).value_or("")), text(3), text(4),
                                   Decimal::from_parts(row.int64(5), 2), Decimal::from_parts(row.int64(6), 2)});
    return true;
  }));
  return Groups(std::move(groups));
}

// The kept items of a page, in the list's order, with the relation's name; the filter's amounts
// as bounds on the open cents (signs ignored), so that the index that gives the order also skips
// to the page.
constexpr std::string_view kKeptPageSql =
    "SELECT o.account_id, o.relation_id, r.name AS relation_name, o.invoice_ref, o.first_date, o.last_date, "
    "o.debit_cents, o.credit_cents FROM open_item_totals o INDEXED BY {} "
    "CROSS JOIN ledger_accounts la ON la.company_id = o.company_id AND la.id = o.account_id "
    "LEFT JOIN relations r ON r.company_id = o.company_id AND r.id = o.relation_id "
    "WHERE {} ORDER BY o.last_date DESC, o.invoice_ref, o.account_id, o.relation_key LIMIT ?{} OFFSET ?{}";
// The kept counts of the side's ledger accounts that exist, each account asked once: its open
// items and its settled ones, of every relation or of one (?4).
constexpr std::string_view kKeptCountsSql =
    "SELECT COALESCE(SUM(c.open_items), 0) AS open_items, COALESCE(SUM(c.items - c.open_items), 0) AS settled "
    "FROM ledger_accounts la CROSS JOIN {} c ON c.company_id = la.company_id AND c.side = ?2{} "
    "AND c.account_id = +la.id WHERE la.company_id = ?1 AND la.id >= ?2 AND la.id < ?3";
// The open items of the side's ledger accounts whose open cents lie from ?5 to ?6 (counted, or
// each with its relation key): per account one seek of an index that holds the open cents after
// the account (and after the relation, ?4), and the items in the range, no item's row.
constexpr std::string_view kRangeSql =
    "SELECT {} FROM ledger_accounts la CROSS JOIN open_item_totals o INDEXED BY {} "
    "ON o.company_id = la.company_id AND o.side = ?2 AND o.account_id = +la.id{} "
    "AND o.open_cents <> 0 AND o.open_cents BETWEEN ?5 AND ?6 WHERE la.company_id = ?1 AND la.id >= ?2 AND la.id < ?3";

// The whole cents nearest `value` at or above it (`up`), else at or below it; beyond what a kept
// total can hold, the largest cents of that sign.
std::int64_t whole_cents(const Decimal& value, bool up) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  static const Decimal kBeyond(kMost / 100);
  if (value.abs() >= kBeyond) return value.is_negative() ? -kMost : kMost;
  static const Decimal kCent = Decimal::from_parts(1, 2);
  Decimal cents = value.trunc_dp(2);
  if (up && cents < value) cents = cents + kCent;
  if (!up && value < cents) cents = cents - kCent;
  return static_cast<std::int64_t>(cents.rescaled(2).mantissa());
}

// The open amounts, as whole cents and signs ignored, that a filter lists: from `least` up to
// `most` (no bound without one). A list without settled items starts at a cent; a list with them
// starts at 0 unless its amount is further off. Nothing when the filter's amount lies at the edge
// of the decimal range, as its difference to an item cannot be taken.
struct ListedCents {
  std::int64_t least = 0;
  std::optional<std::int64_t> most;
};

std::optional<ListedCents> listed_cents(const OpenItemsFilter& filter, bool settled_too) {
  ListedCents cents{settled_too ? 0 : std::max<std::int64_t>(1, whole_cents(filter.min_open.abs(), true)), {}};
  if (!filter.amount) return cents;
  static const Decimal kCent = Decimal::from_parts(1, 2);
  const Decimal size = filter.amount->abs();
  auto least = size.checked_sub(kCent);
  auto most = size.checked_add(kCent);
  if (!least || !most) return std::nullopt;
  cents.least = std::max(cents.least, whole_cents(*least, true));
  cents.most = whole_cents(*most, false);
  return cents;
}

// The condition of a page on the kept items, and its parameters: the side, the relation, and the
// listed open cents.
struct KeptCondition {
  std::string where;
  storage::Params params;
  std::string_view index;
};

KeptCondition kept_condition(std::string_view company_id, std::string_view account_prefix,
                             const OpenItemsFilter& filter, bool settled_too) {
  KeptCondition condition{"o.company_id = ?1 AND o.side = ?2",
                          {company_id, account_prefix},
                          settled_too ? "idx_open_item_totals_all" : "idx_open_item_totals_open"};
  auto bind = [&](std::string_view term, storage::Param value) {
    condition.params.push_back(std::move(value));
    condition.where += fmt::format(fmt::runtime(term), condition.params.size());
  };
  if (!settled_too) condition.where += " AND o.open_cents <> 0";
  if (filter.relation_id) bind(" AND o.relation_key = 'R' || ?{}", *filter.relation_id);
  const std::optional<ListedCents> cents = listed_cents(filter, settled_too);
  if (!cents) {
    condition.where += " AND 0";
    return condition;
  }
  // A cent is what every open item has: no term to add.
  if (cents->least > (settled_too ? 0 : 1)) bind(" AND abs(o.open_cents) >= ?{}", cents->least);
  if (cents->most) bind(" AND abs(o.open_cents) <= ?{}", *cents->most);
  return condition;
}

std::string range_sql(std::string_view columns, bool by_relation) {
  return fmt::format(fmt::runtime(kRangeSql), columns,
                     by_relation ? "idx_open_item_totals_open_count" : "idx_open_item_totals_account_open",
                     by_relation ? " AND o.relation_key = 'R' || ?4" : "");
}

// The parameters of a range statement: those of the side (?1 to ?4) and the range.
storage::Params with_range(const storage::Params& params, std::int64_t from, std::int64_t to) {
  storage::Params range = params;
  range.emplace_back(from);
  range.emplace_back(to);
  return range;
}

// The open items of the side whose open cents, signs ignored, lie from `least` to `most`
// (least >= 1), on either side of zero.
Result<std::int64_t> count_in_range(storage::Pool& pool, const storage::Params& params, bool by_relation,
                                    std::int64_t least, std::int64_t most) {
  if (least > most) return 0;
  const std::string sql = range_sql("COUNT(*)", by_relation);
  std::int64_t count = 0;
  for (auto [from, to] : {std::pair{least, most}, std::pair{-most, -least}}) {
    count += TRY(pool.fetch_int(sql, with_range(params, from, to)));
  }
  return count;
}

// How many kept items a page's filter lists: the side's (or the relation's) kept counts, cut to
// the listed amounts by counting the items in a range of them, the narrower one where the filter
// only names a smallest amount (those below it, taken off).
Result<std::size_t> kept_count(storage::Pool& pool, std::string_view company_id, std::string_view account_prefix,
                               const OpenItemsFilter& filter, bool settled_too) {
  const std::optional<ListedCents> cents = listed_cents(filter, settled_too);
  if (!cents) return 0;
  const bool by_relation = filter.relation_id.has_value();
  const storage::Params params{company_id, account_prefix, range_end(account_prefix),
                               filter.relation_id.value_or(std::string())};
  const std::string counts_sql =
      fmt::format(fmt::runtime(kKeptCountsSql), by_relation ? "open_item_relation_sums" : "open_item_counts",
                  by_relation ? " AND c.relation_key = 'R' || ?4" : "");
  const storage::Row kept = TRY(pool.fetch_one(counts_sql, params));
  const std::int64_t open = kept.lenient_int64("open_items").value_or(0);
  std::int64_t count = cents->least <= 0 ? kept.lenient_int64("settled").value_or(0) : 0;
  const std::int64_t least = std::max<std::int64_t>(1, cents->least);
  if (cents->most) {
    count += TRY(count_in_range(pool, params, by_relation, least, *cents->most));
  } else {
    count += open - TRY(count_in_range(pool, params, by_relation, 1, least - 1));
  }
  return static_cast<std::size_t>(std::max<std::int64_t>(0, count));
}

// A page of the kept items with their count.
Result<OpenItemsPage> kept_page(storage::Pool& pool, std::string_view company_id, const OpenItemsFilter& filter,
                                std::string_view account_prefix, std::size_t offset, std::size_t limit) {
  const bool settled_too = !(Decimal{} < filter.min_open.abs());
  KeptCondition condition = kept_condition(company_id, account_prefix, filter, settled_too);
  OpenItemsPage page;
  page.count = TRY(kept_count(pool, company_id, account_prefix, filter, settled_too));
  if (limit == 0 || offset >= page.count) return page;
  const std::size_t at = condition.params.size();
  condition.params.emplace_back(static_cast<std::int64_t>(limit));
  condition.params.emplace_back(static_cast<std::int64_t>(offset));
  const std::string sql = fmt::format(fmt::runtime(kKeptPageSql), condition.index, condition.where, at + 1, at + 2);
  for (const storage::Row& row : TRY(pool.fetch_all(sql, condition.params))) {
    const Decimal debit = Decimal::from_parts(row.lenient_int64("debit_cents").value_or(0), 2);
    const Decimal credit = Decimal::from_parts(row.lenient_int64("credit_cents").value_or(0), 2);
    auto open = debit.checked_sub(credit);
    if (!open) return fail(DomainError::storage("open item total out of the decimal range"));
    page.rows.push_back(OpenItemRow{row.lenient_text("account_id").value_or(""), row.lenient_text("relation_id"),
                                    row.lenient_text("relation_name"), row.lenient_text("invoice_ref").value_or(""),
                                    row.lenient_text("first_date"), row.lenient_text("last_date"), debit, credit,
                                    filter.creditor ? -*open : *open});
  }
  return page;
}

double read_double(std::string_view text) {
  std::string copy(text);
  char* end = nullptr;
  double value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() ? 0.0 : value;
}

// The kept sums of the side's relations (one, ?4, or every one that has an id), over the accounts
// that exist, with each relation's name: a row per relation and account, no open item.
constexpr std::string_view kKeptSummarySql =
    "SELECT substr(c.relation_key, 2) AS relation_id, (SELECT r.name FROM relations r WHERE r.company_id = ?1 "
    "AND r.id = substr(c.relation_key, 2)) AS relation_name, SUM(c.items) AS items, SUM(c.open_items) AS open_items, "
    "SUM(c.open_cents) AS open_cents FROM open_item_relation_sums c "
    "WHERE c.company_id = ?1 AND c.side = ?2 AND c.relation_key > 'R'{} "
    "AND EXISTS (SELECT 1 FROM ledger_accounts la WHERE la.company_id = ?1 AND la.id = c.account_id) "
    "GROUP BY c.relation_key";

constexpr std::string_view kRelationNameSql = "SELECT name FROM relations WHERE company_id = ?1 AND id = ?2";

// The open items of one side that name a relation, per account by the index that holds its
// items by relation with their open cents (no item's row).
constexpr std::string_view kKeptRelationItemsSql =
    "SELECT visit_rows(substr(o.relation_key, 2), o.invoice_ref, o.open_cents) FROM ledger_accounts la "
    "CROSS JOIN open_item_totals o INDEXED BY idx_open_item_totals_open_count "
    "ON o.company_id = la.company_id AND o.side = ?2 AND o.account_id = +la.id AND o.relation_key > '' "
    "AND o.open_cents <> 0 WHERE la.company_id = ?1 AND la.id >= ?2 AND la.id < ?3";

// By the total as printed (two decimals), largest first; equal totals by relation id, so that
// one state of the books always answers the same way.
void sort_summary(std::vector<OpenItemsSummaryRow>& summary) {
  // Each total printed once, not at every comparison.
  std::vector<std::pair<double, std::size_t>> order;
  order.reserve(summary.size());
  for (std::size_t i = 0; i < summary.size(); ++i) {
    order.emplace_back(read_double(fmt::format("{:.2f}", summary[i].total_open)), i);
  }
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return summary[a.second].relation_id < summary[b.second].relation_id;
  });
  std::vector<OpenItemsSummaryRow> sorted;
  sorted.reserve(summary.size());
  for (const auto& [total, at] : order) sorted.push_back(std::move(summary[at]));
  summary = std::move(sorted);
}

// A relation's share of the summary while it is added up: its items and their open cents.
struct RelationShare {
  std::optional<std::string> name;
  std::int64_t count = 0;
  std::int64_t cents = 0;
};
using RelationShares = std::unordered_map<std::string, RelationShare>;

// Adds (`sign` 1) or takes off (-1) the kept open items of the side whose open cents, signs
// ignored, lie from `least` to `most` (least >= 1), per relation that has an id; a share it
// starts has no name yet.
Result<void> add_items_in_range(storage::Pool& pool, const storage::Params& params, bool by_relation,
                                std::int64_t least, std::int64_t most, int sign, RelationShares& shares) {
  if (least > most) return {};
  const std::string sql = range_sql("visit_rows(o.relation_key, o.open_cents)", by_relation);
  for (auto [from, to] : {std::pair{least, most}, std::pair{-most, -least}}) {
    TRY(pool.visit_rows(sql, with_range(params, from, to), [&](const storage::RowView& row) {
      const std::string_view key = row.text(0).value_or("");
      if (key.size() <= 1) return true;  // no relation, or an empty id
      RelationShare& share = shares[std::string(key.substr(1))];
      share.count += sign;
      share.cents += sign * row.int64(1);
      return true;
    }));
  }
  return {};
}

// The summary from the kept state, for a filter that lists no settled item beside an amount:
// the kept sums per relation, less the items below the smallest amount; for an amount, the items
// in its range alone, each relation's name looked up.
Result<std::vector<OpenItemsSummaryRow>> kept_summary(storage::Pool& pool, std::string_view company_id,
                                                      std::string_view account_prefix, const OpenItemsFilter& filter,
                                                      bool settled_too) {
  const std::optional<ListedCents> cents = listed_cents(filter, settled_too);
  if (!cents) return std::vector<OpenItemsSummaryRow>{};
  const bool by_relation = filter.relation_id.has_value();
  const storage::Params params{company_id, account_prefix, range_end(account_prefix),
                               filter.relation_id.value_or(std::string())};
  const std::int64_t least = std::max<std::int64_t>(1, cents->least);
  RelationShares shares;
  if (cents->most) {
    TRY(add_items_in_range(pool, params, by_relation, least, *cents->most, 1, shares));
    for (auto& [relation_id, share] : shares) {
      auto name = TRY(pool.fetch_all(kRelationNameSql, {company_id, relation_id}));
      if (!name.empty()) share.name = name.front().lenient_text("name");
    }
  } else {
    const std::string sql =
        fmt::format(fmt::runtime(kKeptSummarySql), by_relation ? " AND c.relation_key = 'R' || ?4" : "");
    for (const storage::Row& row : TRY(pool.fetch_all(sql, params))) {
      shares.emplace(row.lenient_text("relation_id").value_or(""),
                     RelationShare{row.lenient_text("relation_name"),
                                   row.lenient_int64(settled_too ? "items" : "open_items").value_or(0),
                                   row.lenient_int64("open_cents").value_or(0)});
    }
    TRY(add_items_in_range(pool, params, by_relation, 1, least - 1, -1, shares));
  }
  std::vector<OpenItemsSummaryRow> summary;
  for (auto& [relation_id, share] : shares) {
    if (share.count <= 0) continue;
    summary.push_back(OpenItemsSummaryRow{relation_id, std::move(share.name), share.count,
                                          static_cast<double>(filter.creditor ? -share.cents : share.cents) / 100.0});
  }
  sort_summary(summary);
  return summary;
}

}  // namespace

Decimal open_item_line_amount(std::optional<std::string_view> text) {
  if (!text) return Decimal{};
  auto parsed = Decimal::parse(trim_white_space(*text));
  return parsed ? *parsed : Decimal{};
}

Result<void> visit_open_item_lines(storage::Pool& pool, std::string_view company_id,
                                   std::initializer_list<std::string_view> account_prefixes,
                                   const std::optional<std::string>& relation_id, bool with_relation_only,
                                   const std::function<bool(const OpenItemLine&)>& visit) {
  // The bookings whose lines never count, by the text of their id (as the lines name them).
  std::unordered_set<std::string, StringHash, std::equal_to<>> left_out;
  for (std::string_view sql : {kPeriodZeroSql, kOpeningBookingsSql}) {
    TRY(pool.visit_rows(sql, {company_id}, [&](const storage::RowView& row) {
      if (auto id = row.text(0)) left_out.emplace(*id);
      return true;
    }));
  }
  std::string sql(kLinesSql);
  storage::Params params{company_id, std::string(), std::string()};
  if (relation_id) {
    sql += " AND tl.relation_id = ?4";
    params.emplace_back(*relation_id);
  } else if (with_relation_only) {
    sql += " AND tl.relation_id IS NOT NULL";
  }
  bool stopped = false;
  for (std::string_view prefix : account_prefixes) {
    if (stopped) break;
    params[1] = std::string(prefix);
    params[2] = range_end(prefix);
    auto rows = TRY(pool.fetch_all(kAccountsSql, {company_id, params[1], params[2]}));
    if (rows.empty()) continue;
    std::vector<std::string> accounts;
    accounts.reserve(rows.size());
    for (const storage::Row& row : rows) accounts.push_back(row.lenient_text("id").value_or(""));
    std::sort(accounts.begin(), accounts.end());
    // The lines come in account order: the account of the last line is asked once.
    std::optional<std::string> last_account;
    bool last_known = false;
    TRY(pool.visit_rows(sql, params, [&](const storage::RowView& row) {
      OpenItemLine line{
          row.text(0).value_or(""), row.text(1), row.text(2).value_or(""), row.text(3), row.text(4), row.text(5)};
      if (last_account != line.account_id) {
        last_account.emplace(line.account_id);
        last_known = std::binary_search(accounts.begin(), accounts.end(), *last_account);
      }
      if (!last_known) return true;
      if (!left_out.empty()) {
        auto booking = row.text(6);
        if (booking && left_out.contains(*booking)) return true;
      }
      if (!visit(line)) {
        stopped = true;
        return false;
      }
      return true;
    }));
  }
  return {};
}

Result<std::vector<OpenItemGroup>> load_open_item_groups(storage::Pool& pool, std::string_view company_id,
                                                         std::string_view account_prefix,
                                                         const std::optional<std::string>& relation_id,
                                                         bool with_relation_only) {
  std::unordered_map<std::string, std::size_t> index;
  std::vector<OpenItemGroup> groups;
  std::string key;
  bool overflow = false;
  TRY(visit_open_item_lines(
      pool, company_id, {account_prefix}, relation_id, with_relation_only, [&](const OpenItemLine& line) {
        group_key(key, line.account_id, line.relation_id, line.invoice_ref);
        auto found = index.find(key);
        if (found == index.end()) {
          found = index.emplace(key, groups.size()).first;
          groups.push_back(
              OpenItemGroup{std::string(line.account_id),
                            line.relation_id ? std::optional<std::string>(*line.relation_id) : std::nullopt,
                            std::string(line.invoice_ref),
                            {},
                            {},
                            {},
                            {}});
        }
        OpenItemGroup& group = groups[found->second];
        const Decimal amount = open_item_line_amount(line.amount);
        Decimal* total = line.debit_credit == "Debit"    ? &group.total_debit
                         : line.debit_credit == "Credit" ? &group.total_credit
                                                         : nullptr;
        if (total) {
          auto sum = total->checked_add(amount);
          if (!sum) {
            overflow = true;
            return false;
          }
          *total = *sum;
        }
        if (auto date = line.effective_date) {
          if (!group.first_date || *date < *group.first_date) group.first_date = std::string(*date);
          if (!group.last_date || *date > *group.last_date) group.last_date = std::string(*date);
        }
        return true;
      }));
  if (overflow) return fail(DomainError::storage("open item total out of the decimal range"));
  return groups;
}

Result<std::vector<OpenItemRow>> list_open_items(storage::Pool& pool, std::string_view company_id,
                                                 const OpenItemsFilter& filter) {
  const std::string_view prefix = filter.creditor ? "16" : "13";
  // A list whose smallest amount is zero or less shows settled items too.
  const bool settled_too = !(Decimal{} < filter.min_open.abs());
  auto kept = TRY(kept_open_item_groups(pool, company_id, prefix, filter.relation_id, settled_too));
  auto groups =
      kept ? std::move(*kept) : TRY(load_open_item_groups(pool, company_id, prefix, filter.relation_id, false));
  auto names_rows = TRY(pool.fetch_all("SELECT id, name FROM relations WHERE company_id = ?1", {company_id}));
  std::unordered_map<std::string, std::string> names;
  for (const storage::Row& row : names_rows) {
    auto id = row.lenient_text("id");
    auto name = row.lenient_text("name");
    if (id && name) names.emplace(std::move(*id), std::move(*name));
  }

  std::sort(groups.begin(), groups.end(), [](const OpenItemGroup& a, const OpenItemGroup& b) {
    if (a.last_date != b.last_date) {
      if (!a.last_date) return false;
      if (!b.last_date) return true;
      return *a.last_date > *b.last_date;
    }
    if (a.invoice_ref != b.invoice_ref) return a.invoice_ref < b.invoice_ref;
    // Ties in a fixed order, so that one state of the books always lists the same way.
    if (a.account_id != b.account_id) return a.account_id < b.account_id;
    return a.relation_id < b.relation_id;
  });

  static const Decimal kCent = Decimal::from_parts(1, 2);
  const Decimal min_open = filter.min_open.abs();
  std::vector<OpenItemRow> rows;
  for (OpenItemGroup& group : groups) {
    auto open = group.total_debit.checked_sub(group.total_credit);
    if (!open) return fail(DomainError::storage("open item total out of the decimal range"));
    if (filter.creditor) *open = -*open;
    const Decimal size = open->abs();
    if (size < min_open) continue;
    if (filter.amount) {
      auto difference = size.checked_sub(filter.amount->abs());
      if (!difference || difference->abs() > kCent) continue;
    }
    std::optional<std::string> name;
    if (group.relation_id) {
      if (auto found = names.find(*group.relation_id); found != names.end()) name = found->second;
    }
    rows.push_back(OpenItemRow{std::move(group.account_id), std::move(group.relation_id), std::move(name),
                               std::move(group.invoice_ref), std::move(group.first_date), std::move(group.last_date),
                               group.total_debit, group.total_credit, *open});
  }
  return rows;
}

Result<OpenItemsPage> list_open_items_page(storage::Pool& pool, std::string_view company_id,
                                           const OpenItemsFilter& filter, std::size_t offset, std::size_t limit) {
  const std::string_view prefix = filter.creditor ? "16" : "13";
  if (TRY(kept_items_stand(pool, company_id, prefix))) {
    return kept_page(pool, company_id, filter, prefix, offset, limit);
  }
  auto rows = TRY(list_open_items(pool, company_id, filter));
  OpenItemsPage page{rows.size(), {}};
  if (offset >= rows.size()) return page;
  const auto first = rows.begin() + static_cast<std::ptrdiff_t>(offset);
  const auto last =
      rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), offset + std::min(limit, rows.size())));
  page.rows.assign(std::make_move_iterator(first), std::make_move_iterator(last));
  return page;
}

std::vector<OpenItemsSummaryRow> summarize_open_items(const std::vector<OpenItemRow>& rows) {
  std::vector<OpenItemsSummaryRow> summary;
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const OpenItemRow& row = rows[i];
    if (!row.relation_id || row.relation_id->empty()) continue;
    auto [at, added] = index.try_emplace(*row.relation_id, summary.size());
    if (added) summary.push_back(OpenItemsSummaryRow{*row.relation_id, std::nullopt, 0, 0.0});
    OpenItemsSummaryRow& total = summary[at->second];
    total.count += 1;
    total.total_open += read_double(two_decimals_toward_zero(row.open_amount));
    if (!total.relation_name) total.relation_name = row.relation_name;
  }
  sort_summary(summary);
  return summary;
}

Result<std::vector<OpenItemsSummaryRow>> summarize_open_items(storage::Pool& pool, std::string_view company_id,
                                                              const OpenItemsFilter& filter) {
  const std::string_view prefix = filter.creditor ? "16" : "13";
  const Decimal min_open = filter.min_open.abs();
  const bool settled_too = !(Decimal{} < min_open);
  if (!(settled_too && filter.amount) && TRY(kept_items_stand(pool, company_id, prefix))) {
    return kept_summary(pool, company_id, prefix, filter, settled_too);
  }
  return summarize_open_items(TRY(list_open_items(pool, company_id, filter)));
}

Result<bool> visit_kept_relation_open_items(
    storage::Pool& pool, std::string_view company_id,
    const std::function<void(std::string_view relation_id, std::string_view invoice_ref, std::int64_t open_cents)>&
        visit) {
  for (std::string_view prefix : {"13", "16"}) {
    if (!TRY(kept_items_stand(pool, company_id, prefix))) return false;
  }
  for (std::string_view prefix : {"13", "16"}) {
    TRY(pool.visit_rows(kKeptRelationItemsSql, {company_id, prefix, range_end(prefix)},
                        [&](const storage::RowView& row) {
                          visit(row.text(0).value_or(""), row.text(1).value_or(""), row.int64(2));
                          return true;
                        }));
  }
  return true;
}

std::string two_decimals_toward_zero(const Decimal& value) {
  std::string text = value.trunc_dp(2).to_string();
  std::size_t point = text.find('.');
  if (point == std::string::npos) return text + ".00";
  text.append(2 - (text.size() - point - 1), '0');
  return text;
}

}  // namespace mendavor::bank
