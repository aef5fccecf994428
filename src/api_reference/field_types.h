// The types a module file gives its fields and answers, and what each means in OpenAPI terms.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace mendavor::api_reference {

// A field's type as written: "string", "integer", "number", "boolean", "decimal" (an exact
// decimal written as a JSON string), "date" (YYYY-MM-DD), "datetime" (RFC 3339
// with a zone: the moment an answer or a file is made), "timestamp" (a recorded moment as the
// database writes it: "YYYY-MM-DD HH:MM:SS" in UTC, no zone), "uuid", "object",
// "array<string>", "array<integer>", "array<object>", "array<array>" (rows of values), "file" or
// "enum: a|b|c".
struct FieldType {
  enum class Kind {
    String,
    Integer,
    Number,
    Boolean,
    Decimal,
    Date,
    DateTime,
    Timestamp,
    Uuid,
    Object,
    StringArray,
    IntegerArray,
    ObjectArray,
    RowArray,
    File,
    Enum
  };
  Kind kind = Kind::String;
  std::vector<std::string> values;  // Enum: the allowed values, in order

  // Object and ObjectArray describe their members with nested fields.
  bool has_fields() const { return kind == Kind::Object || kind == Kind::ObjectArray; }
};

// Nothing for a text that names no type above (an enum needs at least one non-empty value).
std::optional<FieldType> parse_field_type(std::string_view text);

// The JSON Schema of a value of `type`, without its members (the caller adds "properties").
json::Value type_schema(const FieldType& type);

// "json", "pdf", "csv", "xml", "xlsx", "zip", "text", "html", "binary", "sqlite", "sql", "document" or "none".
bool is_response_type(std::string_view type);

// The media type of a body or answer type ("json" -> "application/json"); empty for "none".
std::string_view media_type(std::string_view type);

// The media types an answer of `type` can carry: one, or for `document` each format a stored
// document can have.
std::vector<std::string_view> answer_media_types(std::string_view type);

}  // namespace mendavor::api_reference
