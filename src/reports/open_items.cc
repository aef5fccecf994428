// The debtors and creditors lists: one pass over the matching lines up to the year, grouped per
// relation.
#include "reports/open_items.h"

#include "core/records.h"
#include "reports/relation_sums.h"
#include "reports/year_totals.h"
#include "storage/settings.h"

namespace mendavor::reports {
namespace {

struct RelationItems {
  std::optional<std::string> name;  // from the relation's first line
  Decimal debit;
  Decimal credit;
  ForeignTotals foreign;  // signed as the balance
};

// std::less<> orders the ids byte by byte (R10 before R9) and finds them by view.
using ItemsByRelation = std::map<std::string, RelationItems, std::less<>>;

// The relations from their kept totals; nothing when the lines must be read instead.
Result<std::optional<ItemsByRelation>> kept_relations(storage::Pool& pool, std::string_view company_id,
                                                      std::int32_t fiscal_year, std::string_view pattern,
                                                      std::string_view positive_side, std::string_view base) {
  auto kept = TRY(read_relation_sums(pool, company_id, fiscal_year, pattern));
  if (!kept) return std::optional<ItemsByRelation>();
  ItemsByRelation relations;
  std::optional<DomainError> overflow;
  for (RelationSums& sums : *kept) {
    auto debit = sums.debit.decimal();
    auto credit = sums.credit.decimal();
    if (!debit || !credit) return std::optional<ItemsByRelation>();
    RelationItems items{std::move(sums.relation_name), *debit, *credit, {}};
    for (const auto& [currency, own] : sums.own_by_currency) {
      auto amount = own.decimal();
      if (!amount) return std::optional<ItemsByRelation>();
      if (!items.foreign.add_signed(currency, positive_side == "Debit" ? *amount : -*amount, base, overflow)) {
        return fail(std::move(*overflow));
      }
    }
    relations.emplace(std::move(sums.relation_id), std::move(items));
  }
  return std::optional<ItemsByRelation>(std::move(relations));
}

Result<ItemsByRelation> fold_relations(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                       std::string_view pattern, std::string_view positive_side) {
  const std::string base = storage::get_setting(pool, company_id, "base_currency", kBaseCurrency);
  if (auto kept = TRY(kept_relations(pool, company_id, fiscal_year, pattern, positive_side, base))) {
    return std::move(*kept);
  }
  ItemsByRelation relations;
  std::optional<DomainError> overflow;
  auto add_line = [&](const OpenItemLine& line) {
    auto it = relations.find(line.relation_id);
    if (it == relations.end()) {
      RelationItems fresh{line.relation_name ? std::optional<std::string>(*line.relation_name) : std::nullopt};
      it = relations.emplace(std::string(line.relation_id), std::move(fresh)).first;
    }
    if (!it->second.foreign.add(line, base, positive_side, overflow)) return false;
    auto amount = Decimal::parse(line.amount);
    if (!amount) return true;
    return add_or_stop(line.side == "Debit" ? it->second.debit : it->second.credit, *amount, overflow);
  };
  TRY(for_each_open_item_line(pool, company_id, fiscal_year, pattern, add_line));
  if (overflow) return fail(std::move(*overflow));
  return relations;
}

}  // namespace

bool ForeignTotals::add(const OpenItemLine& line, std::string_view base_currency, std::string_view positive_side,
                        std::optional<DomainError>& overflow) {
  if (!line.own_amount) return true;
  const Decimal amount = Decimal::parse(*line.own_amount).value_or(Decimal{});
  return add_signed(line.currency, line.side == positive_side ? amount : -amount, base_currency, overflow);
}

bool ForeignTotals::add_signed(std::string_view currency, const Decimal& amount, std::string_view base_currency,
                               std::optional<DomainError>& overflow) {
  if (currency.empty() || currency == base_currency) return true;
  auto it = by_currency_.find(currency);
  if (it == by_currency_.end()) it = by_currency_.emplace(std::string(currency), Decimal{}).first;
  return add_or_stop(it->second, amount, overflow);
}

std::vector<ForeignAmount> ForeignTotals::listed() const {
  std::vector<ForeignAmount> amounts;
  for (const auto& [currency, amount] : by_currency_) {
    if (!amount.is_zero()) amounts.push_back({currency, amount});
  }
  return amounts;
}

std::string_view kind_name(OpenItemsKind kind) {
  return kind == OpenItemsKind::Debtors ? "debtors" : "creditors";
}

Result<OpenItems> open_items_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                    OpenItemsKind kind) {
  const bool debtors = kind == OpenItemsKind::Debtors;
  const std::string pattern = debtors ? storage::get_setting(pool, company_id, "debtor_account_pattern", "130%")
                                      : storage::get_setting(pool, company_id, "creditor_account_pattern", "160%");
  auto relations = TRY(fold_relations(pool, company_id, fiscal_year, pattern, debtors ? "Debit" : "Credit"));
  OpenItems report{kind, fiscal_year, {}, {}};
  for (auto& [id, relation] : relations) {
    Decimal balance = TRY(debtors ? subtract_exactly(relation.debit, relation.credit)
                                  : subtract_exactly(relation.credit, relation.debit));
    if (balance.is_zero()) continue;
    TRY(add_exactly(report.total_open, balance));
    report.items.push_back(
        {id, std::move(relation.name), relation.debit, relation.credit, balance, relation.foreign.listed()});
  }
  return report;
}

Result<OpenItems> debtors_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year) {
  return open_items_report(pool, company_id, fiscal_year, OpenItemsKind::Debtors);
}

Result<OpenItems> creditors_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year) {
  return open_items_report(pool, company_id, fiscal_year, OpenItemsKind::Creditors);
}

}  // namespace mendavor::reports
