// The start screen's action items of a company: what needs attention in its books, computed
// afresh on every call from its tables and ranked. No JSON and no HTTP here.
//
//   auto items = collect_action_items(pool, "acme", clock::today_local(), clock::today_utc());
//
// The statements run one after another on the pool, each on a connection of its own and without
// a transaction (the items are no consistent snapshot while the books change). Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/dates.h"
#include "storage/pool.h"

namespace mendavor::collaboration::action_items {

// A value of an item's title: an integer or a text.
using TitleParam = std::variant<std::int64_t, std::string>;

struct ActionItem {
  std::string_view type;      // "bank_staging", "mailbox", "review", "anomaly_check", "open_periods",
                              // "year_not_closed", "vat_not_filed" or "dormant_bank"
  std::string_view severity;  // "urgent", "attention" or "info"
  std::optional<std::int64_t> count;
  std::string title_key;                                              // "action.{type}.title"
  std::vector<std::pair<std::string_view, TitleParam>> title_params;  // in answer order
  std::string_view action_url;
  bool expandable = false;
};

// The number the one-parameter COUNT(*) statement `sql` gives for the company bound as ?1; a
// failing statement counts 0 (logged at warn level).
std::int64_t count_company_rows(storage::Pool& pool, std::string_view sql, std::string_view company_id);

// The company's items, at most one per kind, ranked: "urgent" first, then "attention", then the
// rest; within a severity by count from high to low (no count as 0); ties keep the order the
// kinds are looked at (bank_staging, mailbox, review, anomaly_check, open_periods,
// year_not_closed, vat_not_filed, dormant_bank).
//
// `today` is the server's local date (the current year and month, the VAT quarters, the age of
// the latest bank booking); `utc_today` the database's date, by which a period counts as overdue
// once it ended before the first day of the month before the current one. A company that does
// not exist simply has no items.
//
// Never fails: a failing statement, or a failing anomaly list, only drops its kind's item.
std::vector<ActionItem> collect_action_items(storage::Pool& pool, std::string_view company_id, const Date& today,
                                             const Date& utc_today);

}  // namespace mendavor::collaboration::action_items
