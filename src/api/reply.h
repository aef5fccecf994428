// Reply: what a route handler returns. Either the response, or a Failure: a DomainError (answered
// as the JSON error body of error_response.h) or a Refusal of a request reader (answered as its
// plain text). Both convert implicitly, so TRY works on Result<T> and ReadResult<T> alike:
//
//   auto query = TRY(ctx.query<ListQuery>());                           // a Refusal returns 400
//   auto company = TRY(ctx.require_company_access(query.company_id));   // a DomainError returns 403
//   return json_response(TRY(store.list(company)));
#pragma once

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "api/request_readers.h"
#include "core/domain_error.h"
#include "http/response.h"
#include "json/codec_fwd.h"
#include "json/json.h"
#include "json/value.h"
#include "json/writer.h"

namespace mendavor::api {

class Failure {
 public:
  Failure(DomainError error) : value_(std::move(error)) {}  // NOLINT(google-explicit-constructor)
  Failure(Refusal refusal) : value_(std::move(refusal)) {}  // NOLINT(google-explicit-constructor)

  // The one that is set; the other is null.
  const DomainError* domain_error() const { return std::get_if<DomainError>(&value_); }
  const Refusal* refusal() const { return std::get_if<Refusal>(&value_); }

  std::variant<DomainError, Refusal>& value() { return value_; }

 private:
  std::variant<DomainError, Refusal> value_;
};

using Reply = std::expected<http::Response, Failure>;

inline constexpr std::string_view kJsonContentType = "application/json";

// An answer whose body is already JSON text.
http::Response json_text_response(std::string json, int status = 200);

// The JSON form of `value` (anything with a json::Codec: records, vectors, json::Value, ...).
template <class T>
http::Response json_response(const T& value, int status = 200) {
  json::Writer writer;
  json::Codec<T>::write(writer, value);
  return json_text_response(std::move(writer).take(), status);
}

// {"items":[...]}: the list answer of many routes, each item in its JSON form.
template <class T>
http::Response items_response(const std::vector<T>& items) {
  json::Writer writer;
  writer.begin_object();
  writer.key("items");
  json::Codec<std::vector<T>>::write(writer, items);
  writer.end_object();
  return json_text_response(std::move(writer).take());
}

// {before..., "key": [list...], after...}: a list answer with members around it, in the order given.
//   return list_answer({{"first_visit", false}}, "items", items);
//   return list_answer({}, "items", entries, {{"total_minutes", total}});
using AnswerMembers = std::initializer_list<std::pair<std::string_view, json::Value>>;

template <class T>
http::Response list_answer(AnswerMembers before, std::string_view key, const std::vector<T>& list,
                           AnswerMembers after = {}) {
  json::Writer w;
  w.begin_object();
  for (const auto& [name, value] : before) {
    w.key(name);
    w.value(value);
  }
  w.key(key);
  json::Codec<std::vector<T>>::write(w, list);
  for (const auto& [name, value] : after) {
    w.key(name);
    w.value(value);
  }
  w.end_object();
  return json_text_response(std::move(w).take());
}

// The text, or null.
inline json::Value text_or_null(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

// The JSON form of `value` (anything with a json::Codec) as a json::Value, for an answer that adds
// members around it or gives it to object_response. Needs json/record.h where it is used.
template <class T>
json::Value to_json_value(const T& value) {
  return *json::parse(json::write_to_string(value));
}

// A small object answer, members in the order given:
//   return object_response({{"id", id}}, 201);
//   return object_response({{"updated", true}, {"count", rows}});
http::Response object_response(AnswerMembers members, int status = 200);

// A refusal of a request reader as its answer: the status and the plain-text body.
http::Response refusal_response(const Refusal& refusal);

}  // namespace mendavor::api
