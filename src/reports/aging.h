// Aging: the debtors' or creditors' lines up to the end of a fiscal year (the selection of the
// debtors and creditors reports: that year and every earlier one, base-currency amounts) spread
// per relation over four buckets by the age of each line in whole days on a reference date. Lines
// are not matched: a payment lands, negative, in the bucket of its own date. A relation whose
// total is zero is left out, buckets and all. A relation's lines in a foreign currency add their
// own amounts under that currency beside its total. The buckets come from the relation totals the
// schema keeps (a relation's running sums before each bucket's edge, reports/relation_sums.h)
// where they stand for the lines, else from the lines one by one.
//
//   auto aging = TRY(reports::aging_report(pool, "acme", 2024, OpenItemsKind::Debtors, today));
//
// Failure: Storage from the statement, Internal when a sum leaves the decimal range.
// Thread-safe; the records are values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/result.h"
#include "reports/open_items.h"

namespace mendavor::storage {
class Pool;
}

namespace mendavor::reports {

// The four buckets (ages 30 or less, including negative ones; 31-60; 61-90; 91 and more) and
// their total.
struct AgingBuckets {
  Decimal bucket_0_30;
  Decimal bucket_31_60;
  Decimal bucket_61_90;
  Decimal bucket_90_plus;
  Decimal total;
};

struct AgingItem {
  std::string relation_id;
  std::optional<std::string> relation_name;  // nothing when the relation has no `relations` row
  AgingBuckets buckets;
  std::vector<ForeignAmount> foreign_amounts;  // signed as the total
};

struct Aging {
  std::string type;  // the text asked for, echoed
  std::int32_t fiscal_year = 0;
  Date date;                     // the reference date
  std::vector<AgingItem> items;  // by relation id in byte order
  AgingBuckets totals;           // over the listed items
};

// The bucket of a line `age_days` old.
Decimal& bucket_of(AgingBuckets& buckets, std::int64_t age_days);

// The creditors side for `type` exactly "creditors", else the debtors side; `type` is echoed.
// Debtors count "Debit" lines positive, creditors "Credit" lines; an unreadable amount counts as
// zero and an unreadable date as the reference date.
Result<Aging> aging_report(storage::Pool& pool, std::string_view company_id, std::int32_t fiscal_year,
                           std::string_view type, const Date& reference);

}  // namespace mendavor::reports
