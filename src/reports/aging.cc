// Aging: the kept relation totals cut at the bucket edges, or one pass over the debtor or creditor
// lines up to the year, bucketed per relation as they come.
#include "reports/aging.h"

#include <array>
#include <map>

#include "core/records.h"
#include "reports/relation_sums.h"
#include "reports/report_store.h"
#include "reports/year_totals.h"
#include "storage/settings.h"

namespace mendavor::reports {
namespace {

// Running state of one relation, filled by either path and turned into a report item by
// aging_report. Inside this namespace it hides the stored mendavor::Relation.
struct Relation {
  std::optional<std::string> name;  // from the relation's first line
  AgingBuckets buckets;
  ForeignTotals foreign;
};

// std::less<> orders the ids byte by byte (R10 before R9) and finds them by view.
using Relations = std::map<std::string, Relation, std::less<>>;

// The total is added by itself and not rebuilt from the four buckets. A failure midway leaves
// `into` partly added, so the caller has to drop it, as aging_report does by returning the error.
Result<void> add_buckets(AgingBuckets& into, const AgingBuckets& from) {
  TRY(add_exactly(into.bucket_0_30, from.bucket_0_30));
  TRY(add_exactly(into.bucket_31_60, from.bucket_31_60));
  TRY(add_exactly(into.bucket_61_90, from.bucket_61_90));
  TRY(add_exactly(into.bucket_90_plus, from.bucket_90_plus));
  return add_exactly(into.total, from.total);
}

// A relation's buckets from its kept sum and its running sums before the three bucket edges
// (dates before reference - 90, - 60, - 30), signed for the side; nothing when a sum does not fit
// its counts.
std::optional<AgingBuckets> kept_buckets(const RelationSums& sums, const std::array<CentsSum, 3>& before,
                                         bool creditors) {
  // Cents are subtracted but line counts are added, because the lines of both sides belong to the
  // total.
  const CentsSum total{sums.debit.cents - sums.credit.cents, sums.debit.lines_1dp + sums.credit.lines_1dp,
                       sums.debit.lines_2dp + sums.credit.lines_2dp};
  // The sums before the edges are cumulative, so neighbours are subtracted to get each span. With
  // before = {100, 250, 400} and a total of 1000, the spans are 600, 150, 150 and 100, then the
  // total. The first span takes everything not before reference - 30, including lines dated after
  // the reference.
  const std::array<CentsSum, 5> spans = {total.minus(before[2]), before[2].minus(before[1]), before[1].minus(before[0]),
                                         before[0], total};
  std::array<Decimal, 5> amounts;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    auto amount = spans[i].decimal();
    if (!amount) return std::nullopt;
    // The sums are debit minus credit. A creditor with only 50 on credit stands at -50 and is
    // turned to 50, so an open debt is positive on both sides.
    amounts[i] = creditors ? -*amount : *amount;
  }
  return AgingBuckets{amounts[0], amounts[1], amounts[2], amounts[3], amounts[4]};
}

// The relations from the kept totals; nothing when the lines must be read instead.
Result<std::optional<Relations>> aging_from_totals(storage::Pool& pool, std::string_view company_id,
                                                   std::int32_t fiscal_year, std::string_view pattern, bool creditors,
                                                   const Date& reference, std::string_view base) {
  auto kept = TRY(read_relation_sums(pool, company_id, fiscal_year, pattern));
  if (!kept) return std::optional<Relations>();
  const std::int64_t reference_day = to_epoch_days(reference);
  // Oldest edge first, the order kept_buckets expects in `before`. A line exactly 30 days old is
  // not before the last edge and so stays in 0-30, which agrees with bucket_of.
  const std::array<std::string, 3> edges = {format_date(from_epoch_days(reference_day - 90)),
                                            format_date(from_epoch_days(reference_day - 60)),
                                            format_date(from_epoch_days(reference_day - 30))};
  const std::vector<RelationCuts> cuts = TRY(read_relation_cuts(pool, company_id, fiscal_year, pattern, edges));
  Relations relations;
  std::optional<DomainError> overflow;
  auto cut = cuts.begin();
  // A merge of two lists: the cut cursor only moves forward, so both must come in the same byte
  // order of relation ids. With sums for R1, R10, R9 and a cut only for R10, R1 leaves the cursor
  // in place, R10 matches and R9 moves past it.
  for (RelationSums& sums : *kept) {
    while (cut != cuts.end() && cut->relation_id < sums.relation_id) ++cut;
    // A relation without a cut has nothing before any edge; zeros put its whole total in 0-30.
    const std::array<CentsSum, 3> before =
        cut != cuts.end() && cut->relation_id == sums.relation_id ? cut->before : std::array<CentsSum, 3>{};
    auto buckets = kept_buckets(sums, before, creditors);
    // One sum without a decimal form gives up the kept path for all relations, not just this one,
    // and the report is read from the lines.
    if (!buckets) return std::optional<Relations>();
    Relation relation{std::move(sums.relation_name), *buckets, {}};
    for (const auto& [currency, own] : sums.own_by_currency) {
      auto amount = own.decimal();
      if (!amount) return std::optional<Relations>();
      // Here the sign is applied beforehand, the same way as in kept_buckets. Unlike a missing
      // decimal form, a failure here ends the report and does not fall back to the lines.
      if (!relation.foreign.add_signed(currency, creditors ? -*amount : *amount, base, overflow)) {
        return fail(std::move(*overflow));
      }
    }
    relations.emplace(std::move(sums.relation_id), std::move(relation));
  }
  return std::optional<Relations>(std::move(relations));
}

// The relations from their lines, each line in the bucket of its age.
Result<Relations> aging_from_lines(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                                   std::string_view pattern, bool creditors, const Date& reference,
                                   std::string_view base) {
  const std::string_view positive = creditors ? "Credit" : "Debit";
  const std::int64_t reference_day = to_epoch_days(reference);
  Relations relations;
  std::optional<DomainError> overflow;
  // Returning false asks the walk to stop; the reason is left in `overflow`.
  auto add_line = [&](const OpenItemLine& line) {
    auto it = relations.find(line.relation_id);
    if (it == relations.end()) {
      Relation fresh{line.relation_name ? std::optional<std::string>(*line.relation_name) : std::nullopt};
      it = relations.emplace(std::string(line.relation_id), std::move(fresh)).first;
    }
    if (!it->second.foreign.add(line, base, positive, overflow)) return false;
    auto parsed = Decimal::parse(line.amount);
    // An amount that does not parse counts as zero, though its relation still gets an entry.
    const Decimal amount = parsed ? (line.side == positive ? *parsed : -*parsed) : Decimal{};
    auto date = parse_date(line.date, "%Y-%m-%d");
    // A date that does not parse gives age 0, so the amount lands in 0-30.
    const std::int64_t age = date ? reference_day - to_epoch_days(*date) : 0;
    AgingBuckets& buckets = it->second.buckets;
    // The same amount goes to one bucket and to the total, which keeps the total equal to the four
    // buckets together.
    return add_or_stop(bucket_of(buckets, age), amount, overflow) && add_or_stop(buckets.total, amount, overflow);
  };
  TRY(for_each_open_item_line(pool, company_id, fiscal_year, pattern, add_line));
  // Checked before the relations are used, since a stopped walk leaves them incomplete.
  if (overflow) return fail(std::move(*overflow));
  return relations;
}

}  // namespace

// Upper edges are inclusive: 30 days is still 0-30, 31 starts the next bucket and 91 is 90+. A
// negative age, from a line dated after the reference, also falls in 0-30. The reference lets the
// caller add in place.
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
  const std::string base = storage::get_setting(pool, company_id, "base_currency", kBaseCurrency);
  auto kept = TRY(aging_from_totals(pool, company_id, fiscal_year, pattern, creditors, reference, base));
  Relations relations = kept
                            ? std::move(*kept)
                            : TRY(aging_from_lines(pool, company_id, fiscal_year, pattern, creditors, reference, base));

  Aging aging{std::string(type), fiscal_year, reference, {}, {}};
  for (auto& [id, relation] : relations) {
    // Tests the net total, not the buckets: 100 in 90+ against -100 in 0-30 drops the relation
    // from the items and from the report's bucket totals, along with its foreign amounts.
    if (relation.buckets.total.is_zero()) continue;
    TRY(add_buckets(aging.totals, relation.buckets));
    aging.items.push_back({id, std::move(relation.name), relation.buckets, relation.foreign.listed()});
  }
  return aging;
}

}  // namespace mendavor::reports
