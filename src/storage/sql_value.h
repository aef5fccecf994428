// Values bound to SQL parameters and read from result columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/decimal.h"

namespace mendavor::storage {

struct Blob {
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const Blob&, const Blob&) = default;
};

// One SQL value: NULL, an integer, a real, text or a blob.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

// A text bound where it lies, never copied: SQLite reads the caller's bytes while the statement
// runs, so a field as long as an upload costs no second copy. REQUIRES: the bytes stay as they are
// until the call that is given the parameter returns.
struct TextView {
  std::string_view text;
};

// A parameter of a statement: bound as ?1, ?2, ... in list order. Builds from the types the
// repositories write; decimals are bound as their text form, an empty optional as NULL.
class Param {
 public:
  Param(TextView v) : view_(v.text) {}                   // NOLINT
  Param(std::nullptr_t) {}                               // NOLINT
  Param(std::int64_t v) : value_(v) {}                   // NOLINT
  Param(int v) : value_(std::int64_t{v}) {}              // NOLINT
  Param(unsigned v) : value_(std::int64_t{v}) {}         // NOLINT
  Param(bool v) : value_(std::int64_t{v ? 1 : 0}) {}     // NOLINT
  Param(double v) : value_(v) {}                         // NOLINT
  Param(std::string v) : value_(std::move(v)) {}         // NOLINT
  Param(std::string_view v) : value_(std::string(v)) {}  // NOLINT
  Param(const char* v) : value_(std::string(v)) {}       // NOLINT
  Param(const Decimal& v) : value_(v.to_string()) {}     // NOLINT
  Param(Blob v) : value_(std::move(v)) {}                // NOLINT
  template <class T>
  Param(const std::optional<T>& v) {  // NOLINT
    if (v) *this = Param(*v);
  }
  Param(std::uint8_t v) : value_(std::int64_t{v}) {}                // NOLINT
  Param(long long v) : value_(static_cast<std::int64_t>(v)) {}      // NOLINT
  Param(std::uint64_t v) : value_(static_cast<std::int64_t>(v)) {}  // NOLINT

  // The value held, or nothing for a TextView, whose text is view().
  const SqlValue& value() const { return value_; }
  const std::optional<std::string_view>& view() const { return view_; }

 private:
  SqlValue value_;
  std::optional<std::string_view> view_;
};

using Params = std::vector<Param>;

}  // namespace mendavor::storage
