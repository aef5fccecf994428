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
constexpr std::string_view kOddGroupsSql =
    "SELECT EXISTS (SELECT 1 FROM open_item_totals WHERE company_id = ?1 AND side = ?2 AND lines_odd > 0)";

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
// The count per ledger account, each account asked once whether it exists. The open ones are
// counted from the index that holds their account, relation and open amount, so that no item's
// row is read; a list with settled items counts through its own order index.
constexpr std::string_view kKeptCountSql =
    "SELECT COUNT(*) AS items FROM open_item_totals o INDEXED BY {} WHERE {} GROUP BY o.account_id "
    "HAVING EXISTS (SELECT 1 FROM ledger_accounts la WHERE la.company_id = ?1 AND la.id = o.account_id)";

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

// The condition of a page and its count on the kept items, and their parameters: the side, the
// relation, and the filter's amounts as open cents (an amount within a cent, none below the
// smallest open amount).
struct KeptCondition {
  std::string where;
  storage::Params params;
  std::string_view index;        // of the page
  std::string_view count_index;  // of its count
};

KeptCondition kept_condition(std::string_view company_id, std::string_view account_prefix,
                             const OpenItemsFilter& filter, bool settled_too) {
  KeptCondition condition{"o.company_id = ?1 AND o.side = ?2",
                          {company_id, account_prefix},
                          settled_too ? "idx_open_item_totals_all" : "idx_open_item_totals_open",
                          settled_too ? "idx_open_item_totals_all" : "idx_open_item_totals_open_count"};
  auto bind = [&](std::string_view term, storage::Param value) {
    condition.params.push_back(std::move(value));
    condition.where += fmt::format(fmt::runtime(term), condition.params.size());
  };
  if (!settled_too) {
    condition.where += " AND o.open_cents <> 0";
    // A cent is what every open item has: no term to add.
    const std::int64_t least = whole_cents(filter.min_open.abs(), true);
    if (least > 1) bind(" AND abs(o.open_cents) >= ?{}", least);
  }
  if (filter.relation_id) bind(" AND o.relation_key = 'R' || ?{}", *filter.relation_id);
  if (filter.amount) {
    static const Decimal kCent = Decimal::from_parts(1, 2);
    const Decimal size = filter.amount->abs();
    auto least = size.checked_sub(kCent);
    auto most = size.checked_add(kCent);
    // An amount at the edge of the decimal range matches no item, as its difference to one cannot be taken.
    if (!least || !most) {
      condition.where += " AND 0";
      return condition;
    }
    bind(" AND abs(o.open_cents) >= ?{}", whole_cents(*least, true));
    bind(" AND abs(o.open_cents) <= ?{}", whole_cents(*most, false));
  }
  return condition;
}

// A page of the kept items with their count.
Result<OpenItemsPage> kept_page(storage::Pool& pool, std::string_view company_id, const OpenItemsFilter& filter,
                                std::string_view account_prefix, std::size_t offset, std::size_t limit) {
  KeptCondition condition = kept_condition(company_id, account_prefix, filter, !(Decimal{} < filter.min_open.abs()));
  OpenItemsPage page;
  const std::string count_sql = fmt::format(fmt::runtime(kKeptCountSql), condition.count_index, condition.where);
  for (const storage::Row& account : TRY(pool.fetch_all(count_sql, condition.params))) {
    page.count += static_cast<std::size_t>(account.lenient_int64("items").value_or(0));
  }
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
  // By the total as printed (two decimals), largest first.
  std::stable_sort(summary.begin(), summary.end(), [](const OpenItemsSummaryRow& a, const OpenItemsSummaryRow& b) {
    return read_double(fmt::format("{:.2f}", a.total_open)) > read_double(fmt::format("{:.2f}", b.total_open));
  });
  return summary;
}

std::string two_decimals_toward_zero(const Decimal& value) {
  std::string text = value.trunc_dp(2).to_string();
  std::size_t point = text.find('.');
  if (point == std::string::npos) return text + ".00";
  text.append(2 - (text.size() - point - 1), '0');
  return text;
}

}  // namespace mendavor::bank
