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
// begin with "13" are exactly those from "13" up to, not including, "14".
std::string range_end(std::string_view prefix) {
  std::string end(prefix);
  end.back() = static_cast<char>(end.back() + 1);
  return end;
}

constexpr std::string_view kLinesSql =
    "SELECT tl.account_id, tl.relation_id, tl.invoice_ref, tl.debit_credit, "
    "COALESCE(tl.base_amount, tl.amount) AS amount, tl.effective_date "
    "FROM transaction_lines tl "
    "JOIN ledger_accounts la ON la.company_id = tl.company_id AND la.id = tl.account_id "
    "JOIN transactions t ON t.company_id = tl.company_id AND t.id = tl.transaction_id "
    "LEFT JOIN journals j ON j.company_id = tl.company_id AND j.id = t.journal_id "
    "WHERE tl.company_id = ?1 AND tl.account_id >= ?2 AND tl.account_id < ?3 "
    "AND tl.invoice_ref IS NOT NULL AND tl.invoice_ref <> '' AND t.period_number <> 0 "
    "AND (j.journal_type IS NULL OR j.journal_type <> 'Opening')";

struct GroupKey {
  std::string account_id;
  std::optional<std::string> relation_id;
  std::string invoice_ref;
  friend bool operator==(const GroupKey&, const GroupKey&) = default;
};

struct GroupKeyHash {
  std::size_t operator()(const GroupKey& k) const noexcept {
    std::size_t h = std::hash<std::string>{}(k.account_id);
    h = h * 31 + (k.relation_id ? std::hash<std::string>{}(*k.relation_id) + 1 : 0);
    return h * 31 + std::hash<std::string>{}(k.invoice_ref);
  }
};

Decimal line_amount(const std::optional<std::string>& text) {
  if (!text) return Decimal{};
  auto parsed = Decimal::parse(trim_white_space(*text));
  return parsed ? *parsed : Decimal{};
}

Result<void> add_to(Decimal& total, const Decimal& amount) {
  auto sum = total.checked_add(amount);
  if (!sum) return fail(DomainError::storage("open item total out of the decimal range"));
  total = *sum;
  return {};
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
  auto rows = TRY(pool.fetch_all(sql, params));

  std::unordered_map<GroupKey, std::size_t, GroupKeyHash> index;
  std::vector<OpenItemGroup> groups;
  for (const storage::Row& row : rows) {
    GroupKey key{row.lenient_text("account_id").value_or(""), row.lenient_text("relation_id"),
                 row.lenient_text("invoice_ref").value_or("")};
    auto [at, added] = index.try_emplace(key, groups.size());
    if (added) groups.push_back(OpenItemGroup{key.account_id, key.relation_id, key.invoice_ref, {}, {}, {}, {}});
    OpenItemGroup& group = groups[at->second];
    const std::optional<std::string> side = row.lenient_text("debit_credit");
    const Decimal amount = line_amount(row.lenient_text("amount"));
    if (side == "Debit") TRY(add_to(group.total_debit, amount));
    if (side == "Credit") TRY(add_to(group.total_credit, amount));
    if (auto date = row.lenient_text("effective_date")) {
      if (!group.first_date || *date < *group.first_date) group.first_date = *date;
      if (!group.last_date || *date > *group.last_date) group.last_date = *date;
    }
  }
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
