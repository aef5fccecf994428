// Reading request records: a JSON body, the query string or a path segment into a typed value,
// or a refusal with the HTTP status and the plain-text body the client gets.
//
// The readers take plain inputs (the Content-Type header value, the body bytes, the raw query
// string, the raw path segment) so that the transport calls them without knowing JSON. A refusal
// is answered as is, with content type kRefusalContentType; no handler runs.
//
//   auto booking = read_json_record<Transaction>(request.header("content-type"), request.body());
//   if (!booking) return plain_text_response(booking.error());
//
// Records are whatever json::Codec<T> reads (json/record.h); query records are read through their
// field table, Codec<T>::desc().
#pragma once

#include <concepts>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/error.h"
#include "json/reader.h"
#include "json/record.h"
#include "json/value.h"
#include "json/writer.h"

namespace mendavor::api {

// Every request body read whole is limited to 2 MiB.
inline constexpr std::size_t kMaxBodyBytes = 2 * 1024 * 1024;
inline constexpr std::string_view kRefusalContentType = "text/plain; charset=utf-8";

struct Refusal {
  int status = 400;
  std::string body;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

template <class T>
using ReadResult = std::expected<T, Refusal>;

// ---------------------------------------------------------------- JSON bodies

// True for a media type application/json or application/<anything>+json, parameters ignored.
// `value` is the header value as received.
bool is_json_content_type(std::string_view value);

// 415 unless the content type is JSON (checked first, before the body is looked at); 413 when
// the body is longer than `max_bytes` (a route with a larger body limit passes its own).
std::optional<Refusal> check_json_body(std::optional<std::string_view> content_type, std::size_t body_size,
                                       std::size_t max_bytes = kMaxBodyBytes);

// 413 "Failed to buffer the request body: length limit exceeded": for the transport when it
// stops receiving a body at the limit.
Refusal body_too_large();
// 400 "Failed to buffer the request body: {cause}": the body could not be received.
Refusal body_receive_failure(std::string_view cause);
// 400 for a failure of form, 422 for a failure of fit, with the error text after its prefix.
Refusal json_refusal(const json::Error& error);

// ---------------------------------------------------------------- multipart forms

// The boundary of a `multipart/form-data` content type (`content_type` as received); 400 with
// http::kMultipartRefusal for any other body, as the upload routes answer it before anything else.
ReadResult<std::string> read_form_boundary(std::optional<std::string_view> content_type);

// Reads the first complete JSON value of the body as a T; what follows it is not examined.
template <class T>
ReadResult<T> read_json_record(std::optional<std::string_view> content_type, std::string_view body,
                               std::size_t max_bytes = kMaxBodyBytes) {
  if (auto refusal = check_json_body(content_type, body.size(), max_bytes)) return std::unexpected(std::move(*refusal));
  json::Reader reader(body);
  T value{};
  if (!json::Codec<T>::read(reader, value)) return std::unexpected(json_refusal(reader.take_error()));
  return value;
}

// As read_json_record, but any refusal (a missing or wrong content type, an empty body included)
// gives no record and the route goes on without one.
template <class T>
std::optional<T> read_optional_json_record(std::optional<std::string_view> content_type, std::string_view body) {
  auto value = read_json_record<T>(content_type, body);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// ---------------------------------------------------------------- JSON kept in the database

// Reads a T from stored JSON text (one value, white space around it allowed). The error carries
// the message and position ("missing field `id` at line 1 column 9" from describe()).
template <class T>
std::expected<T, json::Error> read_stored_json_record(std::string_view text) {
  T value{};
  json::Error error;
  if (!json::read_whole(text, value, error)) return std::unexpected(std::move(error));
  return value;
}

// Reads a T from an already parsed value. The error carries the message only (no position, no
// path): the value has no text to point into. (A template so that texts never convert to a Value.)
template <class T, std::same_as<json::Value> V>
std::expected<T, json::Error> read_stored_json_record(const V& value) {
  auto read = read_stored_json_record<T>(std::string_view(json::to_string(value)));
  if (!read) {
    read.error().line = 0;
    read.error().column = 0;
    read.error().path.clear();
  }
  return read;
}

// ---------------------------------------------------------------- query strings

// The query string of a request target: the part after the first '?', or empty.
std::string_view query_of_target(std::string_view target);

// The pairs of an application/x-www-form-urlencoded text, in order: split at '&' (empty pieces
// skipped), each at its first '='; '+' is a blank, %XX a byte, and ill-formed UTF-8 becomes U+FFFD.
std::vector<std::pair<std::string, std::string>> parse_form_pairs(std::string_view query);

// 400 "Failed to deserialize query string: {message}".
Refusal query_refusal(std::string_view message);

// The page a paged list asks for, counted from 1; absent: the first. Page 0 names no page, and is
// refused as the query reader refuses a page it cannot read (-1, "x"): 400 "Failed to deserialize
// query string: number would be zero for non-zero type", before the handler does anything else.
ReadResult<std::uint32_t> checked_page_number(std::optional<std::uint32_t> page);

// Reads a query record from the raw query string (without the '?'). Keys are matched with the
// field names; unknown keys are ignored (repeats included); a field key given twice, a value that
// does not convert and a missing required field are refused. A key that is present always gives
// its field a value, even an empty one.
template <class T>
ReadResult<T> read_query_record(std::string_view query) {
  const json::RecordDesc<T>& desc = json::Codec<T>::desc();
  T value{};
  std::uint64_t seen = 0;
  std::string error;
  for (const auto& [key, text] : parse_form_pairs(query)) {
    std::size_t index = json::detail::find_field(desc.fields, key, 0);
    if (index == json::detail::kNoField) continue;
    const json::FieldDef<T>& f = desc.fields[index];
    if (seen & (std::uint64_t{1} << index))
      return std::unexpected(query_refusal(json::duplicate_field_message(f.name)));
    seen |= std::uint64_t{1} << index;
    if (f.read_text == nullptr) return std::unexpected(query_refusal("unsupported value"));
    if (!f.read_text(text, value, error)) return std::unexpected(query_refusal(error));
  }
  for (std::size_t i = 0; i < desc.fields.size(); ++i) {
    if (seen & (std::uint64_t{1} << i)) continue;
    const json::FieldDef<T>& f = desc.fields[i];
    if (f.presence == json::Presence::Required) {
      return std::unexpected(query_refusal(json::missing_field_message(f.name)));
    }
    f.reset(value);
  }
  return value;
}

// ---------------------------------------------------------------- path segments

// How a failing placeholder is named in "Invalid URL: ..." messages.
struct PathPlaceholder {
  enum class Style : std::uint8_t {
    Single,   // the route reads one value: "Cannot parse `{text}` to a `{kind}`"
    ByName,   // several, by name: "Cannot parse `{name}` with value `{text}` to a `{kind}`"
    ByIndex,  // several, by position: "Cannot parse value at index {i} with value `{text}` to a `{kind}`"
  };
  std::string_view name;  // the placeholder's name in the route pattern, such as "id"
  Style style = Style::Single;
  std::size_t index = 0;
};

// The kind names of path messages.
template <class V>
constexpr std::string_view path_kind_name() {
  if constexpr (std::is_same_v<V, bool>) {
    return "bool";
  } else if constexpr (std::is_same_v<V, std::string>) {
    return "alloc::string::String";
  } else {
    return json::integer_name<V>();
  }
}

// Percent-decodes a path segment ('+' stays a plus); nothing when the result is not UTF-8.
std::optional<std::string> decode_path_segment(std::string_view raw);

// 400 "Invalid URL: {message}".
Refusal path_refusal(std::string_view message);
Refusal path_parse_refusal(const PathPlaceholder& placeholder, std::string_view text, std::string_view kind);

// Reads one placeholder's segment (as it stands in the request target, still percent-encoded) as
// a text, an integer or a boolean.
template <class V>
ReadResult<V> read_path_value(std::string_view raw_segment, PathPlaceholder placeholder = {}) {
  std::optional<std::string> text = decode_path_segment(raw_segment);
  if (!text) return std::unexpected(path_refusal("Invalid UTF-8 in `" + std::string(placeholder.name) + "`"));
  V value{};
  std::string error;
  if (!json::TextCodec<V>::parse(*text, value, error)) {
    return std::unexpected(path_parse_refusal(placeholder, *text, path_kind_name<V>()));
  }
  return value;
}

}  // namespace mendavor::api
