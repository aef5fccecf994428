// The error of a JSON read: what went wrong, where in the text, and below which key or element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mendavor::json {

enum class ErrorCategory : std::uint8_t {
  // The bytes are not JSON, or end too early.
  Syntax,
  // Well-formed JSON that does not fit the record: a missing or repeated field, a wrong type, a
  // value out of range, an unknown variant.
  Data,
};

// One step of the path to the failing value: an object key, or an array index.
struct PathSegment {
  std::string key;
  std::int64_t index = -1;  // >= 0 for an array element

  bool is_index() const { return index >= 0; }
  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

struct Error {
  ErrorCategory category = ErrorCategory::Data;
  std::string message;
  std::vector<PathSegment> path;  // outermost first; empty at the top level
  std::size_t line = 0;           // counted from 1; 0 when the failure has no position
  std::size_t column = 0;         // bytes of the line read up to the failure

  bool is_syntax() const { return category == ErrorCategory::Syntax; }

  // The keys joined by ".", each index written "[i]" straight after what precedes it:
  // "lines[0].amount". Empty at the top level.
  std::string path_text() const;
  // The message and its position: "missing field `id` at line 1 column 2"; the message alone
  // when there is no position.
  std::string describe() const;
  // describe(), preceded by the path and ": " when the failure lies below the top level.
  std::string text() const;

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace mendavor::json
