// One result row, owned (copied out of the statement), with columns read by name.
//
// Strict readers return an Internal error when the column is missing, NULL where a value is
// required, of another storage class, or out of the integer range asked for: such a row is a fault
// of the query or the schema, not of the data. Lenient readers give nothing on any such failure.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "storage/sql_value.h"

namespace mendavor::storage {

class Row {
 public:
  Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<SqlValue> values);

  std::size_t size() const { return values_.size(); }
  const std::vector<std::string>& names() const { return *names_; }
  const SqlValue& at(std::size_t index) const { return values_[index]; }
  // The value of the named column, or nullptr when the row has no such column.
  const SqlValue* find(std::string_view column) const;

  // Strict readers.
  Result<std::string> text(std::string_view column) const;
  Result<std::optional<std::string>> optional_text(std::string_view column) const;
  Result<std::int64_t> int64(std::string_view column) const;
  Result<std::int32_t> int32(std::string_view column) const;
  Result<std::optional<std::int64_t>> optional_int64(std::string_view column) const;
  Result<bool> boolean(std::string_view column) const;  // an integer, nonzero = true

  // Lenient readers: nothing when the column is missing, NULL or of another class.
  std::optional<std::string> lenient_text(std::string_view column) const;
  std::optional<std::int64_t> lenient_int64(std::string_view column) const;
  std::optional<double> lenient_double(std::string_view column) const;  // integer or real

 private:
  Result<const SqlValue*> require(std::string_view column) const;

  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<SqlValue> values_;
};

}  // namespace mendavor::storage
