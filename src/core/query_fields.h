// Checked readers of query fields: a value the route cannot use is refused, never replaced by a
// default. Every refusal is Validation "error.query_value|field={field}&value={sent}&allowed={allowed}"
// (400), naming the field as the client sent it and what it may hold, so that a typo or an
// impossible day never answers figures for something else than was asked.
//
//   auto date = TRY(checked_query_date(query.date, "date"));           // absent: nothing
//   auto kind = TRY(checked_query_choice(query.kind, "kind", kTrendKinds, "both"));
//   auto weeks = TRY(checked_query_range(query.weeks, "weeks", 1, 52, 12));
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/dates.h"
#include "core/decimal.h"
#include "core/result.h"

namespace mendavor {

// The refusal of a query field: `allowed` as the client should read it ("YYYY-MM-DD",
// "both,revenue,expense", "1..4"). The sent value is echoed with '&' and '|' percent-encoded,
// which would otherwise split the error's parameters.
DomainError query_value_error(std::string_view field, std::string_view value, std::string_view allowed);

// The refusal of a query key the route does not read while it reads `use` for what the client
// meant: Validation "error.query_field|field={field}&use={use}" (400).
DomainError query_field_error(std::string_view field, std::string_view use);

// A field that names a real "%Y-%m-%d" day; nothing when absent.
Result<std::optional<Date>> checked_query_date(const std::optional<std::string>& text, std::string_view field);

// A field that reads as a decimal number ("12.50", "-3"); nothing when absent.
Result<std::optional<Decimal>> checked_query_decimal(const std::optional<std::string>& text, std::string_view field);

// A field that holds one of `allowed` (compared byte for byte); `fallback` when absent.
Result<std::string> checked_query_choice(const std::optional<std::string>& text, std::string_view field,
                                         std::initializer_list<std::string_view> allowed, std::string_view fallback);
// The same for a field without a default: nothing when absent.
Result<std::optional<std::string>> checked_optional_choice(const std::optional<std::string>& text,
                                                           std::string_view field,
                                                           std::initializer_list<std::string_view> allowed);

// A number within min..max (both included); `fallback` when absent.
Result<std::int64_t> checked_query_range(std::optional<std::int64_t> value, std::string_view field, std::int64_t min,
                                         std::int64_t max, std::int64_t fallback);
// The same for a field without a default: nothing when absent.
Result<std::optional<std::int64_t>> checked_optional_range(std::optional<std::int64_t> value, std::string_view field,
                                                           std::int64_t min, std::int64_t max);

// The sort of a list page: `sort_by` one of `columns`, `sort_dir` "asc" or "desc" (either may be
// absent: the list's own order).
Result<void> check_sort_fields(const std::optional<std::string>& sort_by, const std::optional<std::string>& sort_dir,
                               std::initializer_list<std::string_view> columns);

// Two dates of one range: `from` after `to` is refused on `from`, allowed "..{to}".
Result<void> check_date_order(const std::optional<Date>& from, const std::optional<Date>& to,
                              std::string_view from_field);

}  // namespace mendavor
