#include "json/value.h"

#include <charconv>
#include <cmath>

#include "json/writer.h"

namespace mendavor::json {
namespace {

bool is_integral_text(std::string_view text) {
  return text.find_first_of(".eE") == std::string_view::npos;
}

template <class I>
std::optional<I> integral(std::string_view text) {
  if (!is_integral_text(text)) return std::nullopt;
  I out{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return out;
}

}  // namespace

Value::Value(double d) {
  if (std::isfinite(d)) data_ = Number{format_double(d)};
}

std::optional<std::int64_t> Value::as_i64() const {
  if (!is_number()) return std::nullopt;
  return integral<std::int64_t>(as_number().text);
}

std::optional<std::uint64_t> Value::as_u64() const {
  if (!is_number()) return std::nullopt;
  return integral<std::uint64_t>(as_number().text);
}

std::optional<double> Value::as_double() const {
  if (!is_number()) return std::nullopt;
  const std::string& text = as_number().text;
  double out = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return out;
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& members = as_object();
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

Value& Value::set(std::string key, Value value) {
  if (Value* existing = find(key)) {
    *existing = std::move(value);
    return *existing;
  }
  return as_object().emplace_back(std::move(key), std::move(value)).second;
}

Value& Value::push_back(Value value) {
  return as_array().emplace_back(std::move(value));
}

}  // namespace mendavor::json
