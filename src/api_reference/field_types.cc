// The field and answer types of the reference (field_types.h).
#include "api_reference/field_types.h"

#include <array>
#include <utility>

namespace mendavor::api_reference {
namespace {

using Kind = FieldType::Kind;

// Turns the type words of the module files into a FieldType and that into a JSON Schema, and
// separately maps body and answer words to media types. parse_field_type tries the table of fixed
// words first and hands only texts starting with "enum:" to parse_enum; type_schema then works
// from the kind alone, except for an enum, whose values it lists. The lookups scan constant tables
// and keep no state, so calls can come in any order.
constexpr std::array<std::pair<std::string_view, Kind>, 15> kPlainTypes = {{
    {"string", Kind::String},
    {"integer", Kind::Integer},
    {"number", Kind::Number},
    {"boolean", Kind::Boolean},
    {"decimal", Kind::Decimal},
    {"date", Kind::Date},
    {"datetime", Kind::DateTime},
    {"timestamp", Kind::Timestamp},
    {"uuid", Kind::Uuid},
    {"object", Kind::Object},
    {"array<string>", Kind::StringArray},
    {"array<integer>", Kind::IntegerArray},
    {"array<object>", Kind::ObjectArray},
    {"array<array>", Kind::RowArray},
    {"file", Kind::File},
}};

// "multipart" is kept out of this table so that is_response_type refuses it. "none" maps to empty
// text, which media_type also returns for an unknown word, so only is_response_type tells the two
// apart.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kMediaTypes = {{
    {"json", "application/json"},
    {"pdf", "application/pdf"},
    {"csv", "text/csv"},
    {"xml", "application/xml"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"zip", "application/zip"},
    {"text", "text/plain"},
    {"html", "text/html"},
    {"binary", "application/octet-stream"},
    {"sqlite", "application/x-sqlite3"},
    {"sql", "application/sql"},
    {"none", ""},
}};

// The request body type that is no answer type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kBodyMediaTypes = {{
    {"multipart", "multipart/form-data"},
}};

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Splits at each bar and trims spaces around the parts: " a | b" gives "a" and "b". One empty
// part, as in "a||b" or "a|", refuses the whole text; a repeated value is kept twice.
std::optional<FieldType> parse_enum(std::string_view values) {
  FieldType type{Kind::Enum, {}};
  while (true) {
    std::size_t bar = values.find('|');
    // After the last bar, find gives npos and substr takes all that is left, so the last value
    // needs no case of its own.
    std::string_view value = trim(values.substr(0, bar));
    if (value.empty()) return std::nullopt;
    type.values.emplace_back(value);
    if (bar == std::string_view::npos) return type;
    values.remove_prefix(bar + 1);
  }
}

json::Value string_with_format(std::string_view format) {
  json::Value schema = json::Value::object();
  schema.set("type", "string");
  schema.set("format", format);
  return schema;
}

json::Value of_type(std::string_view name) {
  json::Value schema = json::Value::object();
  schema.set("type", name);
  return schema;
}

}  // namespace

std::optional<FieldType> parse_field_type(std::string_view text) {
  for (const auto& [name, kind] : kPlainTypes) {
    // The match is exact: "String" or " string" names no type.
    if (text == name) return FieldType{kind, {}};
  }
  if (text.starts_with("enum:")) return parse_enum(text.substr(5));
  return std::nullopt;
}

json::Value type_schema(const FieldType& type) {
  switch (type.kind) {
    case Kind::String: return of_type("string");
    case Kind::Integer: return of_type("integer");
    case Kind::Number: return of_type("number");
    case Kind::Boolean: return of_type("boolean");
    case Kind::Decimal: return string_with_format("decimal");
    case Kind::Date: return string_with_format("date");
    case Kind::DateTime: return string_with_format("date-time");
    // The "date-time" format asks for a zone, which this text lacks, hence a pattern. It checks
    // digits and separators only, so a month 13 passes.
    case Kind::Timestamp: {
      json::Value schema = of_type("string");
      schema.set("pattern", "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$");
      return schema;
    }
    case Kind::Uuid: return string_with_format("uuid");
    case Kind::Object: return of_type("object");
    case Kind::File: return string_with_format("binary");
    case Kind::StringArray:
    case Kind::IntegerArray:
    case Kind::ObjectArray:
    case Kind::RowArray: {
      json::Value schema = of_type("array");
      schema.set("items", of_type(type.kind == Kind::StringArray    ? "string"
                                  : type.kind == Kind::IntegerArray ? "integer"
                                  : type.kind == Kind::RowArray     ? "array"
                                                                    : "object"));
      return schema;
    }
    case Kind::Enum: {
      json::Value schema = of_type("string");
      json::Value values = json::Value::array();
      for (const std::string& value : type.values) values.push_back(value);
      schema.set("enum", std::move(values));
      return schema;
    }
  }
  // Every kind returns inside the switch; this line serves only a value outside the enumerators.
  return of_type("string");
}

// A stored document (an upload, a mail attachment) goes out as the format its bytes show.
constexpr std::array<std::string_view, 7> kDocumentMediaTypes = {
    "application/pdf", "image/jpeg", "image/png", "image/gif", "image/webp", "image/tiff", "application/octet-stream",
};

bool is_response_type(std::string_view type) {
  return type == "document" || std::ranges::any_of(kMediaTypes, [&](const auto& entry) { return entry.first == type; });
}

std::vector<std::string_view> answer_media_types(std::string_view type) {
  // "document" stands in neither media table, so it must be caught before media_type, which would
  // answer it with empty text. For "none" the result below is one empty entry, not an empty list.
  if (type == "document") return {kDocumentMediaTypes.begin(), kDocumentMediaTypes.end()};
  return {media_type(type)};
}

std::string_view media_type(std::string_view type) {
  for (const auto& [name, media] : kMediaTypes) {
    if (name == type) return media;
  }
  for (const auto& [name, media] : kBodyMediaTypes) {
    if (name == type) return media;
  }
  return "";
}

}  // namespace mendavor::api_reference
