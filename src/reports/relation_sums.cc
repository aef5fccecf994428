// The relation totals' two statements. Both reach the matching accounts through the range the
// pattern's fixed start allows (like_prefix_range), as the line pass does; their rows are few (a
// relation's currencies, its three edges), so they are fetched whole.
#include "reports/relation_sums.h"

#include <map>

#include <fmt/format.h>

#include "reports/report_store.h"
#include "storage/pool.h"
#include "storage/relation_totals.h"

namespace mendavor::reports {
namespace {

constexpr std::string_view kSumsSql =
    "SELECT y.relation_id, r.name, y.currency, SUM(y.dr_cents) AS dc, SUM(y.dr_1dp) AS d1, SUM(y.dr_2dp) AS d2, "
    "SUM(y.cr_cents) AS cc, SUM(y.cr_1dp) AS c1, SUM(y.cr_2dp) AS c2, SUM(y.own_cents) AS oc, SUM(y.own_1dp) AS o1, "
    "SUM(y.own_2dp) AS o2, SUM(y.lines_odd) + SUM(typeof(y.dr_cents) <> 'integer' OR typeof(y.cr_cents) <> 'integer' "
    "OR typeof(y.own_cents) <> 'integer') AS odd "
    "FROM relation_year_totals y "
    "LEFT JOIN relations r ON r.company_id = y.company_id AND r.id = y.relation_id "
    "WHERE y.company_id = ?1 AND y.is_posted = 1 AND y.account_id >= ?4 AND y.account_id < ?5 "
    "AND y.account_id LIKE ?3 AND y.fiscal_year <= ?2 "
    "GROUP BY y.relation_id, y.currency";

// Each run of a relation (account and year; the year totals hold one row per currency of it, of
// which the first stands for the run) with the row before each of the days (?6, a JSON array),
// found through the key index and read by its rowid.
constexpr std::string_view kCutsSql =
    "SELECT y.relation_id, cuts.key AS n, SUM(d.cum_cents) AS c, SUM(d.cum_1dp) AS p1, SUM(d.cum_2dp) AS p2 "
    "FROM relation_year_totals y CROSS JOIN json_each(?6) AS cuts "
    "CROSS JOIN relation_day_totals d ON d.rowid = (SELECT x.rowid FROM relation_day_totals x "
    "WHERE x.company_id = y.company_id AND x.is_posted = 1 AND x.account_id = y.account_id "
    "AND x.relation_id = y.relation_id AND x.fiscal_year = y.fiscal_year AND x.date < cuts.value "
    "ORDER BY x.date DESC LIMIT 1) "
    "WHERE y.company_id = ?1 AND y.is_posted = 1 AND y.account_id >= ?4 AND y.account_id < ?5 "
    "AND y.account_id LIKE ?3 AND y.fiscal_year <= ?2 "
    "AND NOT EXISTS (SELECT 1 FROM relation_year_totals z WHERE z.company_id = y.company_id AND z.is_posted = 1 "
    "AND z.account_id = y.account_id AND z.relation_id = y.relation_id AND z.currency < y.currency "
    "AND z.fiscal_year = y.fiscal_year) "
    "GROUP BY y.relation_id, cuts.key";

std::int64_t int_at(const storage::Row& row, std::string_view column) {
  return row.lenient_int64(column).value_or(0);
}

CentsSum cents_at(const storage::Row& row, std::string_view cents, std::string_view one, std::string_view two) {
  return CentsSum{int_at(row, cents), int_at(row, one), int_at(row, two)};
}

storage::Params pattern_params(std::string_view company_id, std::int32_t through_year,
                               std::string_view account_pattern) {
  const TextRange accounts = like_prefix_range(account_pattern);
  return {company_id, through_year, account_pattern, accounts.low, accounts.high};
}

}  // namespace

std::optional<Decimal> CentsSum::decimal() const {
  if (lines_1dp < 0 || lines_2dp < 0) return std::nullopt;
  const int places = lines_2dp > 0 ? 2 : lines_1dp > 0 ? 1 : 0;
  const std::int64_t unit = places == 2 ? 1 : places == 1 ? 10 : 100;
  if (cents % unit != 0) return std::nullopt;
  return Decimal::from_parts(cents / unit, places);
}

CentsSum CentsSum::minus(const CentsSum& other) const {
  return {cents - other.cents, lines_1dp - other.lines_1dp, lines_2dp - other.lines_2dp};
}

Result<std::optional<std::vector<RelationSums>>> read_relation_sums(storage::Pool& pool, std::string_view company_id,
                                                                    std::int32_t through_year,
                                                                    std::string_view account_pattern) {
  if (!TRY(storage::relation_totals_complete(pool))) return std::optional<std::vector<RelationSums>>();
  std::map<std::string, RelationSums, std::less<>> relations;
  for (const storage::Row& row :
       TRY(pool.fetch_all(kSumsSql, pattern_params(company_id, through_year, account_pattern)))) {
    if (int_at(row, "odd") != 0) return std::optional<std::vector<RelationSums>>();
    const std::string id = row.lenient_text("relation_id").value_or("");
    auto at = relations.find(id);
    if (at == relations.end()) {
      at = relations.emplace(id, RelationSums{id, row.lenient_text("name"), {}, {}, {}}).first;
    }
    RelationSums& sums = at->second;
    const CentsSum debit = cents_at(row, "dc", "d1", "d2");
    const CentsSum credit = cents_at(row, "cc", "c1", "c2");
    sums.debit = {sums.debit.cents + debit.cents, sums.debit.lines_1dp + debit.lines_1dp,
                  sums.debit.lines_2dp + debit.lines_2dp};
    sums.credit = {sums.credit.cents + credit.cents, sums.credit.lines_1dp + credit.lines_1dp,
                   sums.credit.lines_2dp + credit.lines_2dp};
    sums.own_by_currency.emplace_back(row.lenient_text("currency").value_or(""), cents_at(row, "oc", "o1", "o2"));
  }
  std::vector<RelationSums> listed;
  listed.reserve(relations.size());
  for (auto& [id, sums] : relations) listed.push_back(std::move(sums));
  return std::optional<std::vector<RelationSums>>(std::move(listed));
}

Result<std::vector<RelationCuts>> read_relation_cuts(storage::Pool& pool, std::string_view company_id,
                                                     std::int32_t through_year, std::string_view account_pattern,
                                                     const std::array<std::string, 3>& days) {
  storage::Params params = pattern_params(company_id, through_year, account_pattern);
  params.emplace_back(fmt::format("[\"{}\",\"{}\",\"{}\"]", days[0], days[1], days[2]));
  std::map<std::string, RelationCuts, std::less<>> relations;
  for (const storage::Row& row : TRY(pool.fetch_all(kCutsSql, params))) {
    const std::string id = row.lenient_text("relation_id").value_or("");
    auto at = relations.find(id);
    if (at == relations.end()) at = relations.emplace(id, RelationCuts{id, {}}).first;
    const std::int64_t n = int_at(row, "n");
    if (n >= 0 && n < 3) at->second.before[static_cast<std::size_t>(n)] = cents_at(row, "c", "p1", "p2");
  }
  std::vector<RelationCuts> listed;
  listed.reserve(relations.size());
  for (auto& [id, cuts] : relations) listed.push_back(std::move(cuts));
  return listed;
}

}  // namespace mendavor::reports
