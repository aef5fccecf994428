// The tags of booking lines: a line carries at most one value of each analysis dimension of its
// company. A tag names its line by booking id and line number only; the booking must exist (the
// database's foreign key), the line number is not looked up, so a tag may outlive a line removed
// from its booking and is kept while the booking is. Each function may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mendavor::storage {
class Pool;
}  // namespace mendavor::storage

namespace mendavor::dimensions {

// A tag of one line, with the codes and names of its dimension and value.
struct LineTag {
  std::string dimension_id;
  std::string dimension_code;
  std::string dimension_name;
  std::string value_id;
  std::string value_code;
  std::string value_name;

  friend bool operator==(const LineTag&, const LineTag&) = default;
};

// A tag of some line of a booking.
struct BookingTag {
  std::int64_t line_nr = 0;
  std::string dimension_id;
  std::string dimension_code;
  std::string dimension_name;
  std::optional<std::string> dimension_icon;
  std::string value_id;
  std::string value_code;
  std::string value_name;

  friend bool operator==(const BookingTag&, const BookingTag&) = default;
};

// One tag to write: line `line_nr` of booking `transaction_id` carries `value_id` in
// `dimension_id`. Also an item of the batch route's body, which belongs to the batch's company.
struct Tag {
  std::int64_t transaction_id = 0;
  std::int64_t line_nr = 0;
  std::string dimension_id;
  std::string value_id;
};

// How often a value is used: the bookings that carry it on some line, and the lines.
struct ValueUsage {
  std::int64_t transactions = 0;
  std::int64_t lines = 0;
};

// The error key of a tag whose value belongs to another dimension than the tag names.
inline constexpr std::string_view kValueOfAnotherDimension = "error.analysis.tag.value_of_another_dimension";

// The tags of one line, by the dimensions' sort order and code; empty for an untagged or unknown
// line. Failure: Storage.
Result<std::vector<LineTag>> list_line_tags(storage::Pool& pool, std::string_view company_id,
                                            std::int64_t transaction_id, std::int64_t line_nr);

// The tags of every line of a booking, by line number, then the dimensions' sort order and code.
// Failure: Storage.
Result<std::vector<BookingTag>> list_transaction_tags(storage::Pool& pool, std::string_view company_id,
                                                      std::int64_t transaction_id);

// Writes the tag, replacing the line's earlier value in the same dimension, in one transaction
// with the look-ups of its booking and value. Failure, nothing written: NotFound ("Transaction",
// number) or ("AnalysisValue", id) when the company has no such booking or value; Validation
// kValueOfAnotherDimension when the value belongs to another dimension of the company; Storage.
Result<void> tag_line(storage::Pool& pool, std::string_view company_id, const Tag& tag);

// Writes every tag in list order inside one transaction, all or none; a later tag of the same
// line and dimension replaces an earlier one. An empty list touches no connection. Failure: the
// first failing tag's (as tag_line), or Storage when the transaction cannot begin or commit; the
// tags already written are rolled back.
Result<void> tag_lines(storage::Pool& pool, std::string_view company_id, std::span<const Tag> tags);

// Removes the line's tag in the dimension, if it has one; whether it had one. Failure, nothing
// changed: NotFound ("Transaction", number) or ("AnalysisDimension", id) when the company has no
// such booking or dimension; Storage.
Result<bool> untag_line(storage::Pool& pool, std::string_view company_id, std::int64_t transaction_id,
                        std::int64_t line_nr, std::string_view dimension_id);

// The number of lines of the company tagged with `value_id`, in any dimension. Failure: Storage.
Result<std::int64_t> count_tagged_lines(storage::Pool& pool, std::string_view company_id, std::string_view value_id);

// The bookings and lines of the company tagged with `value_id` (0 and 0 for an unknown value).
// Failure: Storage.
Result<ValueUsage> value_usage(storage::Pool& pool, std::string_view company_id, std::string_view value_id);

}  // namespace mendavor::dimensions
