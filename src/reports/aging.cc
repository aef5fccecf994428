// Aging: one pass over the debtor or creditor lines up to the year, bucketed per relation as they
// come.
#include "reports/aging.h"

#include <map>

#include "core/records.h"
#include "reports/report_store.h"
#include "reports/year_totals.h"
#include "storage/settings.h"

namespace mendavor::reports {
namespace {

struct Relation {
  std::optional<std::string> name;  // from the relation's first line
  AgingBuckets buckets;
  ForeignTotals foreign;
};

// std::less<> orders the ids byte by byte (R10 before R9) and finds them by view.
using Relations = std::map<std::string, Relation, std::less<>>;

Result<void> add_buckets(AgingBuckets& into, const AgingBuckets& from) {
  TRY(add_exactly(into.bucket_0_30, from.bucket_0_30));
  TRY(add_exactly(into.bucket_31_60, from.bucket_31_60));
  TRY(add_exactly(into.bucket_61_90, from.bucket_61_90));
  TRY(add_exactly(into.bucket_90_plus, from.bucket_90_plus));
  return add_exactly(into.total, from.total);
}

}  // namespace

Decimal& bucket_of(AgingBuckets& buckets, std::int64_t age_days) {
  if (age_days <= 30) return buckets.bucket_0_30;
  if (age_days <= 60) return buckets.bucket_31_60;
  if (age_days <= 90) return buckets.bucket_61_90;
  return buckets.bucket_90_plus;
}

Result<Aging> aging_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                           std::string_view type, const Date& reference) {
  const bool creditors = type == kind_name(OpenItemsKind::Creditors);
  const std::string pattern = creditors ? storage::get_setting(pool, company_id, "creditor_account_pattern", "160%")
                                        : storage::get_setting(pool, company_id, "debtor_account_pattern", "130%");
  const std::string_view positive = creditors ? "Credit" : "Debit";
  const std::int64_t reference_day = to_epoch_days(reference);
  const std::string base = storage::get_setting(pool, company_id, "base_currency", kBaseCurrency);

  Relations relations;
  std::optional<DomainError> overflow;
  auto add_line = [&](const OpenItemLine& line) {
    auto it = relations.find(line.relation_id);
    if (it == relations.end()) {
      Relation fresh{line.relation_name ? std::optional<std::string>(*line.relation_name) : std::nullopt};
      it = relations.emplace(std::string(line.relation_id), std::move(fresh)).first;
    }
    if (!it->second.foreign.add(line, base, positive, overflow)) return false;
    auto parsed = Decimal::parse(line.amount);
    const Decimal amount = parsed ? (line.side == positive ? *parsed : -*parsed) : Decimal{};
    auto date = parse_date(line.date, "%Y-%m-%d");
    const std::int64_t age = date ? reference_day - to_epoch_days(*date) : 0;
    AgingBuckets& buckets = it->second.buckets;
    return add_or_stop(bucket_of(buckets, age), amount, overflow) && add_or_stop(buckets.total, amount, overflow);
  };
  TRY(for_each_open_item_line(pool, company_id, fiscal_year, pattern, add_line));
  if (overflow) return fail(std::move(*overflow));

  Aging aging{std::string(type), fiscal_year, reference, {}, {}};
  for (auto& [id, relation] : relations) {
    if (relation.buckets.total.is_zero()) continue;
    TRY(add_buckets(aging.totals, relation.buckets));
    aging.items.push_back({id, std::move(relation.name), relation.buckets, relation.foreign.listed()});
  }
  return aging;
}

}  // namespace mendavor::reports
