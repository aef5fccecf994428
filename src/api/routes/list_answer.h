// Answers of a few modules (the collaboration routes, mobile capture, integrations) that
// reply.h's object_response and items_response do not cover: an object whose members surround
// one list in its JSON form, and a text that is null when absent.
//
//   return list_answer({{"first_visit", false}}, "items", items);
//   return list_answer({}, "items", entries, {{"total_minutes", total}});
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/reply.h"
#include "json/record.h"

namespace mendavor::api {

using AnswerMembers = std::initializer_list<std::pair<std::string_view, json::Value>>;

// The text, or null.
inline json::Value text_or_null(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

// {before..., "key": [list...], after...}, members in the order given.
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

}  // namespace mendavor::api
