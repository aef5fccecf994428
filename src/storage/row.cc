// Column readers of an owned result row.
#include "storage/row.h"

#include <fmt/format.h>

namespace mendavor::storage {
namespace {

// Looks up a column by name and hands out its value only when the stored class fits the type asked
// for; text is never parsed into a number or the reverse. Strict readers go through `require`,
// which turns a missing column into an error, and lenient ones go straight to `find`, so that a
// missing column looks the same as a NULL.
std::string_view class_name(const SqlValue& v) {
  // The numbers are positions in SqlValue's list of alternatives; a reordering there would still
  // compile and make the errors name the wrong class.
  switch (v.index()) {
    case 0: return "NULL";
    case 1: return "INTEGER";
    case 2: return "REAL";
    case 3: return "TEXT";
    default: return "BLOB";
  }
}

DomainError mismatch(std::string_view column, std::string_view expected, const SqlValue& v) {
  return DomainError::internal(fmt::format("column '{}': expected {}, found {}", column, expected, class_name(v)));
}

}  // namespace

// `names` must not be null and must run parallel to `values`: `find` uses a name's position as the
// index of its value, unchecked.
Row::Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<SqlValue> values)
    : names_(std::move(names)), values_(std::move(values)) {}

const SqlValue* Row::find(std::string_view column) const {
  const auto& names = *names_;
  // Names are compared exactly, case included, and the first match wins, so of two joined columns
  // with the same name only the first can be read by name.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == column) return &values_[i];
  }
  return nullptr;
}

Result<const SqlValue*> Row::require(std::string_view column) const {
  const SqlValue* v = find(column);
  if (!v) return fail(DomainError::internal(fmt::format("no column found for name: {}", column)));
  return v;
}

Result<std::string> Row::text(std::string_view column) const {
  const SqlValue* v = TRY(require(column));
  if (const auto* s = std::get_if<std::string>(v)) return *s;
  return fail(mismatch(column, "TEXT", *v));
}

Result<std::optional<std::string>> Row::optional_text(std::string_view column) const {
  const SqlValue* v = TRY(require(column));
  // Only a NULL gives the empty optional; a column the query did not select has already failed in
  // `require`.
  if (std::holds_alternative<std::monostate>(*v)) return std::optional<std::string>{};
  if (const auto* s = std::get_if<std::string>(v)) return std::optional<std::string>{*s};
  return fail(mismatch(column, "TEXT", *v));
}

Result<std::int64_t> Row::int64(std::string_view column) const {
  const SqlValue* v = TRY(require(column));
  if (const auto* i = std::get_if<std::int64_t>(v)) return *i;
  return fail(mismatch(column, "INTEGER", *v));
}

Result<std::int32_t> Row::int32(std::string_view column) const {
  std::int64_t value = TRY(int64(column));
  // Tested before the cast, which would otherwise wrap: 2147483647 passes, 2147483648 is refused.
  if (value < INT32_MIN || value > INT32_MAX) {
    return fail(DomainError::internal(fmt::format("column '{}': {} does not fit 32 bits", column, value)));
  }
  return static_cast<std::int32_t>(value);
}

Result<std::optional<std::int64_t>> Row::optional_int64(std::string_view column) const {
  const SqlValue* v = TRY(require(column));
  if (std::holds_alternative<std::monostate>(*v)) return std::optional<std::int64_t>{};
  if (const auto* i = std::get_if<std::int64_t>(v)) return std::optional<std::int64_t>{*i};
  return fail(mismatch(column, "INTEGER", *v));
}

Result<bool> Row::boolean(std::string_view column) const {
  std::int64_t value = TRY(int64(column));
  return value != 0;
}

std::optional<std::string> Row::lenient_text(std::string_view column) const {
  const SqlValue* v = find(column);
  if (!v) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(v)) return *s;
  return std::nullopt;
}

std::optional<std::int64_t> Row::lenient_int64(std::string_view column) const {
  const SqlValue* v = find(column);
  if (!v) return std::nullopt;
  if (const auto* i = std::get_if<std::int64_t>(v)) return *i;
  return std::nullopt;
}

std::optional<double> Row::lenient_double(std::string_view column) const {
  const SqlValue* v = find(column);
  if (!v) return std::nullopt;
  // An integer is accepted too, so a stored 3 reads as 3.0; beyond 2^53 the nearest double is
  // returned.
  if (const auto* i = std::get_if<std::int64_t>(v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(v)) return *d;
  return std::nullopt;
}

}  // namespace mendavor::storage
