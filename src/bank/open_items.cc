// The open-item groups and the open-items list.
#include "bank/open_items.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include <fmt/format.h>

#include "core/validation.h"
#include "storage/pool.h"

namespace mendavor::bank {
namespace {

// The accounts of one prefix as a range of the (company_id, account_id) index: the texts that
// begin with "13" are exactly those from "13" up to, not including, "14". The ledger account is
// asked per line (EXISTS): as a join, SQLite carries the range over to the accounts and walks
// every line of the range once per account.
std::string range_end(std::string_view prefix) {
  std::string end(prefix);
  end.back() = static_cast<char>(end.back() + 1);
  return end;
}

// The rows go to visit_rows() one by one: no result row is built per line.
constexpr std::string_view kLinesSql =
    "SELECT visit_rows(tl.account_id, tl.relation_id, tl.invoice_ref, tl.debit_credit, "
    "COALESCE(tl.base_amount, tl.amount), tl.effective_date) "
    "FROM transaction_lines tl "
    "JOIN transactions t ON t.company_id = tl.company_id AND t.id = tl.transaction_id "
    "LEFT JOIN journals j ON j.company_id = tl.company_id AND j.id = t.journal_id "
    "WHERE tl.company_id = ?1 AND tl.account_id >= ?2 AND tl.account_id < ?3 "
    "AND EXISTS (SELECT 1 FROM ledger_accounts la WHERE la.company_id = tl.company_id AND la.id = tl.account_id) "
    "AND tl.invoice_ref IS NOT NULL AND tl.invoice_ref <> '' AND t.period_number <> 0 "
    "AND (j.journal_type IS NULL OR j.journal_type <> 'Opening')";

Decimal line_amount(std::optional<std::string_view> text) {
  if (!text) return Decimal{};
  auto parsed = Decimal::parse(trim_white_space(*text));
  return parsed ? *parsed : Decimal{};
}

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

double read_double(std::string_view text) {
  std::string copy(text);
  char* end = nullptr;
  double value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() ? 0.0 : value;
}

}  // namespace

Result<std::vector<OpenItemGroup>> load_open_item_groups(storage::Pool& pool, std::string_view company_id,
                                                         std::string_view account_prefix,
                                                         const std::optional<std::string>& relation_id,
                                                         bool with_relation_only) {
  std::string sql(kLinesSql);
  storage::Params params{company_id, std::string(account_prefix), range_end(account_prefix)};
  if (relation_id) {
    sql += " AND tl.relation_id = ?4";
    params.emplace_back(*relation_id);
  } else if (with_relation_only) {
    sql += " AND tl.relation_id IS NOT NULL";
  }
  std::unordered_map<std::string, std::size_t> index;
  std::vector<OpenItemGroup> groups;
  std::string key;
  bool overflow = false;
  TRY(pool.visit_rows(sql, params, [&](const storage::RowView& row) {
    const std::string_view account = row.text(0).value_or("");
    const std::optional<std::string_view> relation = row.text(1);
    const std::string_view invoice = row.text(2).value_or("");
    group_key(key, account, relation, invoice);
    auto found = index.find(key);
    if (found == index.end()) {
      found = index.emplace(key, groups.size()).first;
      groups.push_back(OpenItemGroup{std::string(account),
                                     relation ? std::optional<std::string>(*relation) : std::nullopt,
                                     std::string(invoice), {}, {}, {}, {}});
    }
    OpenItemGroup& group = groups[found->second];
    const std::optional<std::string_view> side = row.text(3);
    const Decimal amount = line_amount(row.text(4));
    Decimal* total = side == "Debit" ? &group.total_debit : side == "Credit" ? &group.total_credit : nullptr;
    if (total) {
      auto sum = total->checked_add(amount);
      if (!sum) {
        overflow = true;
        return false;
      }
      *total = *sum;
    }
    if (auto date = row.text(5)) {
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
  auto groups = TRY(load_open_item_groups(pool, company_id, filter.creditor ? "16" : "13", filter.relation_id, false));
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

std::vector<OpenItemsSummaryRow> summarize_open_items(const std::vector<OpenItemRow>& rows,
                                                      const std::vector<std::string>& open_amount_texts) {
  std::vector<OpenItemsSummaryRow> summary;
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const OpenItemRow& row = rows[i];
    if (!row.relation_id || row.relation_id->empty()) continue;
    auto [at, added] = index.try_emplace(*row.relation_id, summary.size());
    if (added) summary.push_back(OpenItemsSummaryRow{*row.relation_id, std::nullopt, 0, 0.0});
    OpenItemsSummaryRow& total = summary[at->second];
    total.count += 1;
    total.total_open += read_double(open_amount_texts[i]);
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
