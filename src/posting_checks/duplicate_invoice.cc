// duplicate_invoice: looks for the booking's (relation, invoice reference) pairs on other bookings
// within a year either side.
#include "posting_checks/duplicate_invoice.h"

#include <algorithm>
#include <utility>

#include "posting_checks/history_window.h"
#include "storage/pool.h"

namespace mendavor::posting_checks {
namespace {

constexpr int kWindowDays = 365;

// At most 5 rows: enough to show the user where the invoice went before. The lines of the
// relation and invoice lead (the index named, so that no plan reads a year of bookings or every
// line of the company) and each reaches its booking's date by its key, from an index alone.
constexpr std::string_view kMatchesSql =
    "SELECT DISTINCT t.id, t.date FROM transaction_lines tl INDEXED BY idx_tl_relation_invoice "
    "CROSS JOIN transactions t INDEXED BY idx_transactions_key_date "
    "ON t.company_id = tl.company_id AND t.id = tl.transaction_id "
    "WHERE t.company_id = ?1 AND t.date BETWEEN ?2 AND ?3 AND tl.relation_id = ?4 AND tl.invoice_ref = ?5 "
    "LIMIT 5";

using Pair = std::pair<std::string, std::string>;  // relation id, invoice reference

// The distinct pairs in line order, each kept at its first occurrence.
std::vector<Pair> collect_pairs(const Transaction& booking) {
  std::vector<Pair> pairs;
  for (const auto& line : booking.lines) {
    if (!line.relation_id || line.relation_id->empty() || !line.invoice_ref || line.invoice_ref->empty()) continue;
    Pair pair{*line.relation_id, *line.invoice_ref};
    if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(std::move(pair));
  }
  return pairs;
}

}  // namespace

std::vector<Warning> DuplicateInvoiceCheck::run(const CheckContext& context) const {
  std::vector<Warning> warnings;
  std::vector<Pair> pairs = collect_pairs(context.transaction);
  if (pairs.empty()) return warnings;
  auto from = shifted_day(context.transaction.date, -kWindowDays);
  auto to = shifted_day(context.transaction.date, kWindowDays);
  if (!from || !to) return warnings;

  for (const auto& [relation_id, invoice_ref] : pairs) {
    auto rows = context.pool.fetch_all(kMatchesSql, {context.company_id, *from, *to, relation_id, invoice_ref});
    if (!rows) continue;  // a failing query counts as no rows
    std::vector<std::int64_t> matches;
    for (const auto& row : *rows) {
      auto id = row.lenient_int64("id");
      if (!id || !row.lenient_text("date")) continue;
      if (context.transaction_id && *id == *context.transaction_id) continue;  // the booking itself
      matches.push_back(*id);
    }
    if (matches.empty()) continue;
    warnings.push_back(
        Warning{std::string(name()),
                Severity::Warning,
                "check.duplicate_invoice.match",
                {{"invoice_ref", invoice_ref}, {"relation_id", relation_id}, {"matches", std::move(matches)}}});
  }
  return warnings;
}

}  // namespace mendavor::posting_checks
