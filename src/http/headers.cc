// Case-insensitive, order-keeping header fields.
#include "http/headers.h"

#include <algorithm>

namespace mendavor::http {

namespace {

// Stores fields in one vector and finds them by a linear scan, so order and repeated names
// survive. Lookups and changes match names through the same case folding, which touches only A to
// Z and so does not depend on the locale.
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool iequals(std::string_view a, std::string_view b) {
  // Equal lengths also keep the index into b within range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<std::string_view> Headers::get(std::string_view name) const {
  for (const Field& field : fields_) {
    if (iequals(field.name, name)) return std::string_view(field.value);
  }
  return std::nullopt;
}

std::vector<std::string_view> Headers::get_all(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const Field& field : fields_) {
    if (iequals(field.name, name)) values.emplace_back(field.value);
  }
  return values;
}

bool Headers::contains(std::string_view name) const {
  return get(name).has_value();
}

void Headers::add(std::string name, std::string value) {
  fields_.push_back({std::move(name), std::move(value)});
}

void Headers::set(std::string name, std::string value) {
  auto first = std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return iequals(f.name, name); });
  if (first == fields_.end()) {
    fields_.push_back({std::move(name), std::move(value)});
    return;
  }
  // Only the value changes, so the first field keeps its place and spelling. The name was not
  // moved on this path and can still be compared below: setting A in A, B, A leaves A, B.
  first->value = std::move(value);
  auto later = std::remove_if(first + 1, fields_.end(), [&](const Field& f) { return iequals(f.name, name); });
  fields_.erase(later, fields_.end());
}

bool Headers::set_if_missing(std::string name, std::string value) {
  // Presence decides, not content: a field with an empty value also blocks the default.
  if (contains(name)) return false;
  fields_.push_back({std::move(name), std::move(value)});
  return true;
}

std::size_t Headers::remove(std::string_view name) {
  auto kept = std::remove_if(fields_.begin(), fields_.end(), [&](const Field& f) { return iequals(f.name, name); });
  // Counted before the erase, which shrinks the vector and invalidates the iterator.
  std::size_t removed = static_cast<std::size_t>(fields_.end() - kept);
  fields_.erase(kept, fields_.end());
  return removed;
}

}  // namespace mendavor::http
